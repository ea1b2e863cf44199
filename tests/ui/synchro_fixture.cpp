#include "tests/ui/synchro_fixture.h"

#include <mutex>

#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo::testing {

nlohmann::json StandInControl(const TUiStandIn& standIn, const std::string& method, const std::string& path,
                              const std::string& body) {
  return StandInControl(standIn.WebSite(), method, path, body);
}

void SetStandInFaults(const TUiStandIn& standIn, const std::string& spec) {
  StandInControl(standIn, "POST", "faults", spec);
}

nlohmann::json StandInUploads(const TUiStandIn& standIn) { return StandInControl(standIn, "GET", "uploads"); }

// The text must start with firstLine (rfind at position 0 is a prefix test), hold notDone right
// after a blank line and the "Niet bewaard:" heading, carry details, and contain none of the
// listed raw phrases.
void ExpectFailureBox(const TPromptRequest& told, const std::string& firstLine, const std::string& notDone) {
  EXPECT_EQ(told.Type, mtError);
  EXPECT_EQ(told.Text.rfind(firstLine, 0), 0u) << told.Text;
  EXPECT_NE(told.Text.find("\n\nNiet bewaard:\n" + notDone), std::string::npos) << told.Text;
  EXPECT_FALSE(told.Details.empty()) << "the cause is behind the details";
  for (const char* raw : {"Request failed", "REST Call failed", "Request to website", "We have no connection",
                          "Unauthorized", "Server responded"})
    EXPECT_EQ(told.Text.find(raw), std::string::npos) << told.Text;
}

void SynchroUiTest::SetUp() {
  UiTest::SetUp();
  // call_once restricts the registration to the first SetUp in the process, however many tests
  // run.
  static std::once_flag registered;
  std::call_once(registered, [] { RegisterRESTVisitors(); });
  standIn = std::make_unique<TUiStandIn>();
  GRemoteMode = true;
  GWebSiteComm.reset();
  SetRESTConnection(nullptr);
  SetStandInCredentials(*GEnvironment(), *standIn);
  client.SetURL(standIn->WebSite());
  client.TimeoutMs = 10000;
  ASSERT_TRUE(client.Authenticate(kStandInUser, kStandInPassword));
  schooljaar = SchooljaarOf(Now());
  OpenNewGradebook("Synchronisatie");
  // Cleared after the gradebook is created, so the log and Creations hold only what the test
  // itself sends.
  standIn->ClearRequests();
}

void SynchroUiTest::OpenNewGradebook(const std::string& naam) {
  notiloID = standIn->AddNotilo(naam, schooljaar);
  Reopen();
  ASSERT_NE(GNotilo(), nullptr);
  GNotilo()->SetName(naam);
}

void SynchroUiTest::Reopen() {
  // The name is taken before the gradebook is opened again and put back afterwards; with no
  // current gradebook it stays empty.
  const std::string naam = GNotilo() != nullptr ? GNotilo()->Name() : std::string();
  OpenNotiloByID("", "", "", "", notiloID);
  GNotilo()->SetName(naam);
  GNotilo()->SetSchooljaar(schooljaar);
  // Each group's lists are read explicitly so that Contents and the tests see what the server
  // holds; calculated columns also read their period sources.
  for (int g = 0; g < GNotilo()->Groepen()->Count(); ++g) {
    TGroep* groep = GNotilo()->Groepen()->GetItems(g);
    groep->Bronnen()->Read();
    groep->Vakken()->Read();
    groep->Leden()->Read();
    groep->Toetsen()->Read();
    for (int t = 0; t < groep->Toetsen()->Count(); ++t)
      if (auto* bereken = dynamic_cast<TBerekenToets*>(groep->Toetsen()->GetItems(t)))
        bereken->PeriodeBronnen()->Read();
  }
}

// A multiset because lines can repeat: two memberships without a pupil both give "lid <group>:
// -1". Comparing multisets ignores order.
std::multiset<std::string> SynchroUiTest::Contents() const {
  std::multiset<std::string> lines;
  for (int g = 0; g < GNotilo()->Groepen()->Count(); ++g) {
    const TGroep* groep = GNotilo()->Groepen()->GetItems(g);
    const std::string naam = groep->Omschrijving();
    lines.insert("groep " + naam);
    for (int i = 0; i < groep->Bronnen()->Count(); ++i)
      lines.insert(Format("bron %s: %d", naam.c_str(), groep->Bronnen()->GetItems(i)->BronID()));
    for (int i = 0; i < groep->Leden()->Count(); ++i) {
      const TLid* lid = groep->Leden()->GetItems(i);
      lines.insert(Format("lid %s: %d", naam.c_str(), lid->Leerling() != nullptr ? lid->Leerling()->LL_ID() : -1));
    }
    for (int i = 0; i < groep->Toetsen()->Count(); ++i) {
      const TBaseToets* toets = groep->Toetsen()->GetItems(i);
      const auto* bereken = dynamic_cast<const TBerekenToets*>(toets);
      lines.insert(Format("toets %s: %s, %d periodebronnen", naam.c_str(), toets->Code().c_str(),
                          bereken != nullptr ? bereken->PeriodeBronnen()->Count() : 0));
    }
  }
  return lines;
}

void SynchroUiTest::TearDown() {
  SetGNotilo(nullptr);
  GWebSiteComm.reset();
  standIn.reset();
  UiTest::TearDown();
}

// Limit=0 fetches the whole resource. Rows without the member are skipped, and the JSON value is
// compared with the int, so a member holding the string "5" does not match 5.
std::vector<TJSON> SynchroUiTest::Records(const std::string& resource, const char* member, int value) {
  std::vector<TJSON> found;
  for (const TJSON& row : client.RESTGetList(resource, "", "Limit=0")) {
    const auto it = row.find(member);
    if (it != row.end() && *it == value) found.push_back(row);
  }
  return found;
}

// Only POST requests whose path contains /REST/ are kept; other POSTs in the log are left out.
std::vector<std::string> SynchroUiTest::Creations() {
  std::vector<std::string> paths;
  for (const auto& request : standIn->Requests())
    if (request["method"] == "POST" && request["path"].get<std::string>().find("/REST/") != std::string::npos)
      paths.push_back(request["path"].get<std::string>());
  return paths;
}

TGroep* SynchroUiTest::GroepNamed(const std::string& name) const {
  for (int i = 0; i < GNotilo()->Groepen()->Count(); ++i)
    if (GNotilo()->Groepen()->GetItems(i)->Omschrijving() == name) return GNotilo()->Groepen()->GetItems(i);
  return nullptr;
}

// The fetched lists must outlive Execute because groepen holds pointers to their items. A failed
// ASSERT here returns only from this helper, so the caller has to check for a fatal failure
// itself.
void SynchroniseGroupsWithoutDialog(int schooljaar) {
  TWebSiteComm comm;
  ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
  auto bronnen = comm.GetBronnen(schooljaar);
  auto lesGroepen = comm.GetGroepen(schooljaar);
  TCreateGroepen groepen;
  for (int i = 0; i < bronnen->Length(); ++i) groepen.Bronnen.push_back(bronnen->GetItems(i));
  for (int i = 0; i < lesGroepen->Length(); ++i) groepen.LesGroepen.push_back(lesGroepen->GetItems(i));
  groepen.Analyse();
  groepen.Execute();
  ASSERT_EQ(groepen.ErrorCount(), 0);
  SaveNotiloData();
}

void SynchronisePupilsWithoutDialog(int schooljaar) {
  TWebSiteComm comm;
  ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
  auto bronnen = comm.GetBronnen(schooljaar);
  // Each pupil list is kept here until the end because TBronWithLeerlingen receives only a raw
  // pointer to it.
  std::vector<std::unique_ptr<TBronLeerlingList>> leerlingen;
  TUpdateLeerlingen update;
  for (int i = 0; i < bronnen->Length(); ++i) {
    TBronData* record = bronnen->GetItems(i);
    update.Bronnen.push_back(record);
    leerlingen.push_back(comm.GetBronLeerlingen(record->ID, record->BronDataType));
    update.BronWithLeerlingen()->Add(std::make_unique<TBronWithLeerlingen>(record, leerlingen.back().get()));
  }
  update.Analyse();
  update.Execute();
  ASSERT_EQ(update.ErrorCount(), 0);
  SaveNotiloData();
}

void SynchroUiTest::SynchroniseWithoutDialog() {
  SynchroniseGroupsWithoutDialog(schooljaar);
  // A fatal assertion in the group step returns only from that helper; this check keeps the pupil
  // step from running after it.
  if (::testing::Test::HasFatalFailure()) return;
  notilo::testing::SynchronisePupilsWithoutDialog(schooljaar);
}

void SynchroUiTest::SynchronisePupilsWithoutDialog() { notilo::testing::SynchronisePupilsWithoutDialog(schooljaar); }

void SynchroUiTest::AddKlas(TGroep* groep, int klasID, const std::string& code, const std::string& omschrijving) {
  // Only the new source is saved here; the group itself is not saved.
  TBron* bron = groep->Bronnen()->AddBron(true);
  bron->SetBronID(klasID);
  bron->SetBronSubType(bstKlas);
  bron->SetBronType(btLesverdeling);
  bron->SetCode(code);
  bron->SetOmschrijving(omschrijving);
  bron->SetInstellingID(5);
  bron->Save();
}

void SynchroUiTest::AddVakken(TGroep* groep) {
  TWebSiteComm comm;
  ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
  TUpdateGroepVakken vakken;
  vakken.Groep = groep;
  vakken.AddGroepVakken(*comm.GetLeerlingGroepVakken(*groep));
  vakken.Analyse();
  vakken.Execute();
  // Execute does not store anything; the subjects are saved, then each subject's sources.
  groep->Vakken()->Save();
  for (int i = 0; i < groep->Vakken()->Count(); ++i) groep->Vakken()->GetItems(i)->Bronnen()->Save();
}

void SynchroUiTest::AddRapportKolommen(TGroep* groep, TVak* vak) {
  TWebSiteComm comm;
  ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
  // One period list is fetched per source of the group, typed by the source's subtype, and kept
  // here because kolommen holds raw pointers to them through Execute.
  std::vector<std::unique_ptr<TRapportPeriodeDataList>> periodes;
  TUpdateToetsPeriodes kolommen;
  kolommen.Groep = groep;
  kolommen.Vak = vak;
  for (int i = 0; i < groep->Bronnen()->Count(); ++i) {
    TBron* bron = groep->Bronnen()->GetItems(i);
    periodes.push_back(comm.GetRapportPeriodes(bron->BronID(), BronSubTypeToBronDataType(bron->BronSubType())));
    kolommen.PeriodeData()->Add(std::make_unique<TBronWithPeriode>(bron, periodes.back().get()));
  }
  kolommen.Analyse();
  kolommen.Execute();
  ASSERT_EQ(kolommen.ErrorCount(), 0);
}

}  // namespace notilo::testing
