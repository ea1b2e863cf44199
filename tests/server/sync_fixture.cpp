/*
 * Stands in for the server through visitor groups. The read groups get a visitor that overrides
 * only its class name. Each save group gets a TSaveRecorder that appends (group, class name) for
 * each non-list object it accepts. SearchLeerlingID fills TLeerling objects from ServerLeerlingen.
 * Both registries are function-local statics shared by the visitors and the tests. TearDown clears
 * them together with the registrations, the current gradebook and the remote-mode flag. The Add
 * and Make helpers build gradebook objects and server records with fixed filler values.
 */
#include "sync_fixture.h"

#include "base/regional.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"

namespace notilo {

namespace {

const char* const kReadGroups[] = {"ReadBronList", "ReadLidList"};
const char* const kSaveGroups[] = {"SaveToets", "SaveBron"};

class TNoReadVisitor : public TtiVisitor {
public:
  const char* ClassName() const override { return "TNoReadVisitor"; }
};

// N indexes kSaveGroups, so TSaveRecorder<0> records under "SaveToets" and TSaveRecorder<1> under
// "SaveBron". Only 0 and 1 are in range.
template <int N>
class TSaveRecorder : public TtiVisitor {
public:
  const char* ClassName() const override { return "TSaveRecorder"; }
  // List objects are not recorded, and a null Visited is not accepted.
  bool AcceptVisitor() override { return Visited() != nullptr && !Visited()->IsList(); }
  void Execute(TtiObject* visited) override { SavedObjects().emplace_back(kSaveGroups[N], visited->ClassName()); }
};

class TSearchLeerlingVisitor : public TtiVisitor {
public:
  const char* ClassName() const override { return "TSearchLeerlingVisitor"; }
  bool AcceptVisitor() override { return dynamic_cast<TLeerling*>(Visited()) != nullptr; }
  void Execute(TtiObject* visited) override {
    auto* leerling = static_cast<TLeerling*>(visited);
    auto it = ServerLeerlingen().find(leerling->LL_ID());
    // A pupil whose LL_ID is not in the registry is left exactly as it was.
    if (it == ServerLeerlingen().end()) return;
    // The OID is derived as 100000 plus the administration ID, so LL_ID 42 gets OID 100042. The
    // pupil is then marked posClean.
    leerling->OID().SetAsInt64(100000 + leerling->LL_ID());
    leerling->SetVoornaam(it->second.first);
    leerling->SetNaam(it->second.second);
    leerling->SetObjectState(posClean);
  }
};

}  // namespace

std::map<int, std::pair<std::string, std::string>>& ServerLeerlingen() {
  // Built on first use and shared by every test in the process, which is why TearDown clears it.
  static std::map<int, std::pair<std::string, std::string>> pupils;
  return pupils;
}

std::vector<std::pair<std::string, std::string>>& SavedObjects() {
  static std::vector<std::pair<std::string, std::string>> saved;
  return saved;
}

void SyncFixture::SetUp() {
  // The previous value is kept so that TearDown restores it instead of forcing a fixed value.
  savedRemoteMode = GRemoteMode;
  GRemoteMode = true;
  // This fixes the date format the tests run under. TearDown does not restore it.
  RegionalSettings().ShortDateFormat = "dd-mm-yyyy";
  TtiVisitorManager& manager = GTIOPFManager().VisitorManager();
  // Registrations are removed by group name in TearDown, so the names here must match those lists.
  for (const char* group : kReadGroups) manager.RegisterVisitor<TNoReadVisitor>(group);
  manager.RegisterVisitor<TSaveRecorder<0>>(kSaveGroups[0]);
  manager.RegisterVisitor<TSaveRecorder<1>>(kSaveGroups[1]);
  manager.RegisterVisitor<TSearchLeerlingVisitor>("SearchLeerlingID");
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  notilo->SetSchooljaar(2025);
}

void SyncFixture::TearDown() {
  // The gradebook goes first, while the visitor groups are still registered.
  SetGNotilo(nullptr);
  TtiVisitorManager& manager = GTIOPFManager().VisitorManager();
  for (const char* group : kReadGroups) manager.UnRegisterVisitors(group);
  for (const char* group : kSaveGroups) manager.UnRegisterVisitors(group);
  manager.UnRegisterVisitors("SearchLeerlingID");
  ServerLeerlingen().clear();
  SavedObjects().clear();
  GRemoteMode = savedRemoteMode;
}

TGroep* SyncFixture::AddGroep(const std::string& omschrijving) {
  TGroep* groep = notilo->Groepen()->AddGroep(true);
  groep->SetOmschrijving(omschrijving);
  return groep;
}

TBron* SyncFixture::AddBron(TGroep* groep, int bronID, TBronSubType subType, const std::string& code,
                            const std::string& omschrijving) {
  TBron* bron = groep->Bronnen()->AddBron(true);
  bron->SetBronID(bronID);
  bron->SetBronSubType(subType);
  bron->SetBronType(btLesverdeling);
  bron->SetCode(code);
  bron->SetOmschrijving(omschrijving);
  return bron;
}

TLeerling* SyncFixture::AddLeerling(int llId, const std::string& voornaam, const std::string& naam) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  leerling->SetLL_ID(llId);
  leerling->SetVoornaam(voornaam);
  leerling->SetNaam(naam);
  return leerling;
}

TBronData* SyncFixture::MakeBronData(int id, TBronDataType type, const std::string& code, const std::string& omschrijving) {
  TBronData* record = records.AddItem();
  record->ID = id;
  record->BronDataType = type;
  record->Code = code;
  record->Omschrijving = omschrijving;
  return record;
}

TBronLeerling* SyncFixture::MakeBronLeerling(TBronLeerlingList& list, int llId, TDateTime van, TDateTime tot,
                                             const std::string& klasCode) {
  TBronLeerling* record = list.AddItem();
  record->LLID = llId;
  // Both IDs are fixed offsets from the pupil ID: llId 12 gives LBID 5012, IUID 7012, Naam
  // "Naam12" and Voornaam "Voornaam12".
  record->LBID = llId + 5000;
  record->IUID = llId + 7000;
  record->Naam = "Naam" + std::to_string(llId);
  record->Voornaam = "Voornaam" + std::to_string(llId);
  record->KlasCode = klasCode;
  record->KlasNummer = 4;
  record->KlasID = 31;
  record->Van()->SetAsDate(van);
  record->Tot()->SetAsDate(tot);
  return record;
}

}  // namespace notilo
