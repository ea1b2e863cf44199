#include "server/notiloload.h"

#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "opf/tipersistence.h"

namespace notilo {

namespace {

// The failure of a save group with the prefix before its message; it still
// reports the class of the original failure.
class ESaveNotilo : public Exception {
public:
  ESaveNotilo(const Exception& original, const std::string& prefix)
      : Exception(prefix + original.Message()), className_(original.ClassName()) {}
  const char* ClassName() const noexcept override { return className_.c_str(); }

private:
  std::string className_;
};

constexpr int kTrimester2Default = 0x808000;

}  // namespace

void OpenNotiloByID(const std::string& connectionName, const std::string& databaseName, const std::string& userName,
                    const std::string& password, int id) {
  (void)connectionName;
  (void)databaseName;
  (void)userName;
  (void)password;
  auto notilo = std::make_unique<TNotilo>();
  notilo->OID().SetAsInt64(id);
  SetGNotilo(std::move(notilo));
  LoadNotiloData();
}

void LoadNotiloData() {
  TNotilo* notilo = GNotilo();
  if (notilo == nullptr) return;
  TConfiguratie* configuratie = notilo->Configuratie();
  notilo->ReadThis();
  configuratie->ReadThis();
  configuratie->Colors()->Read();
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
    for (const char* group : groups) GTIOPFManager().VisitorExecute(group, notilo);
  } catch (const Exception& e) {
    throw ESaveNotilo(e, "Fout bij bewaren gegevens: ");
  }
}

void InstallNotiloLoader() { SetOpenNotiloHandler(&OpenNotiloByID); }

}  // namespace notilo
