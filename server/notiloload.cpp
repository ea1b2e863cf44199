/*
 * Opens a gradebook by its server ID, loads its core data, and saves it back through the
 * framework's visitor groups. OpenNotiloByID makes the new gradebook current before calling
 * LoadNotiloData, which reads only from the current one.
 */
#include "server/notiloload.h"

#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "opf/tipersistence.h"
#include "server/restvisitor.h"

namespace notilo {

namespace {

// Used only when the second trimester's colour reads as -1.
constexpr int kTrimester2Default = 0x808000;

}  // namespace

void OpenNotiloByID(const std::string& connectionName, const std::string& databaseName, const std::string& userName,
                    const std::string& password, int64_t id) {
  (void)databaseName;
  (void)userName;
  (void)password;
  // With no default layer, the connection name is not applied.
  if (TtiPersistenceLayer* layer = GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer())
    layer->SetDefaultDBConnectionName(connectionName);
  auto notilo = std::make_unique<TNotilo>();
  notilo->OID().SetAsInt64(id);
  // Its record is the service's: a later save updates it, and never posts it
  // again as a new gradebook whose ID the rows already saved would not carry.
  notilo->SetObjectState(posClean);
  SetGNotilo(std::move(notilo));
  LoadNotiloData();
}

void LoadNotiloData() {
  TNotilo* notilo = GNotilo();
  // With no current gradebook, nothing is read.
  if (notilo == nullptr) return;
  TConfiguratie* configuratie = notilo->Configuratie();
  notilo->ReadThis();
  configuratie->ReadThis();
  configuratie->Colors()->Read();
  // A stored -1 means no colour, so the default takes its place.
  if (configuratie->KleurTrimester2() == -1) configuratie->SetKleurTrimester2(kTrimester2Default);
  configuratie->AfwezigCodes()->Read();
  configuratie->TypeBeoordelingen()->Read();
  notilo->Leerlingen()->Read();
  notilo->Groepen()->Read();
}

void SaveNotiloData(TNotilo* notilo) {
  if (notilo == nullptr) notilo = GNotilo();
  if (notilo == nullptr) return;
  static const char* const groups[] = {"SaveNotilo", "SaveConfiguratie", "SaveAllConfiguratie",
                                       "SaveGroep",  "SaveLid",          "SaveVak",
                                       "SaveToets",  "SavePunt",         "SaveBron"};
  try {
    // The groups run in the listed order, each visiting the whole gradebook.
    for (const char* group : groups) GTIOPFManager().VisitorExecute(group, notilo);
  } catch (const Exception& e) {
    // The original failure goes along with the new text.
    throw ERewordedFailure(e, "Fout bij bewaren gegevens: " + e.Message());
  }
}

void InstallNotiloLoader() { SetOpenNotiloHandler(&OpenNotiloByID); }

}  // namespace notilo
