// The configuration dialog's code lists on a gradebook held by a stand-in
// web service: deleting an absence code or an evaluation type first reads
// whether the gradebook still uses it; a read that fails is told in Dutch
// and deletes nothing, and the next try deletes it on the server.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "server/notiloload.h"
#include "tests/ui/commands_fixture.h"
#include "ui/main/frmconfiguratie.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

class ConfiguratieServerTest : public CommandsTest {
protected:
  static void Select(QTableView* grid, const std::string& code) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 0).data().toString().toStdString() == code) {
        grid->setCurrentIndex(grid->model()->index(r, 0));
        return;
      }
    ADD_FAILURE() << code << " is not in the grid";
  }
  static Strings Codes(QTableView* grid) {
    Strings codes;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      codes.push_back(grid->model()->index(r, 0).data().toString().toStdString());
    return codes;
  }
  // Opens the gradebook from the server as the current entry, as the main
  // window does: the dialog then shows its code lists.
  void OpenAsEntry() {
    InstallNotiloLoader();
    TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Commando's", TEnvironment::CurrentSchooljaar());
    entry->SetID(notiloID);
    SetGNotilo(nullptr);
    ASSERT_NE(OpenDatabank(entry, false), nullptr);
    ASSERT_TRUE(HasGDatabank());
  }
  void TearDown() override {
    if (HasGDatabank()) CloseDatabank();
    CommandsTest::TearDown();
  }
  static Strings Codes(const TCodeKleurList& list) {
    Strings codes;
    for (TtiObject* item : list) codes.push_back(static_cast<TCodeKleur*>(item)->Code());
    return codes;
  }
};

TEST_F(ConfiguratieServerTest, AFailedReadOfAnItemsUseIsToldInDutchAndDeletesNothingUntilTheNextTry) {
  OpenGradebook();
  {
    TAfwezigCode* ziek = GNotilo()->Configuratie()->AfwezigCodes()->AddAfwezigCode(true);
    ziek->SetCode("Z");
    ziek->SetOmschrijving("Ziek");
    SaveNotiloData();
    OpenAsEntry();
  }
  struct TCase {
    const char* action;
    QTableView* (TConfiguratieForm::*grid)() const;
    const char* code;
    std::string told;
  };
  const TCase cases[] = {
      {"AACDelete", &TConfiguratieForm::GAfwezigheden, "Z",
       "De afwezigheidscode \"Z\" werd niet verwijderd: er kon niet nagegaan worden of ze nog gebruikt wordt.\n"
       "De server meldde een fout (500).\n\nNiet gelezen:\nPunten met afwezigheidscode Z"},
      {"ABTDelete", &TConfiguratieForm::GBeoordelingen, "TOTAAL",
       "Het type beoordeling \"TOTAAL\" werd niet verwijderd: er kon niet nagegaan worden of het nog gebruikt "
       "wordt.\nDe server meldde een fout (500).\n\nNiet gelezen:\nKolommen en punten met type beoordeling TOTAAL"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.action);
    TConfiguratieForm form;
    form.SetConfiguratie(GNotilo()->Configuratie());
    QTableView* grid = (form.*c.grid)();
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Strings before = Codes(grid);
    Select(grid, c.code);
    auto* action = form.findChild<QAction*>(c.action);
    ASSERT_NE(action, nullptr);
    prompts_->Asked.clear();
    ClearRequests();
    SetFaults("500@1");
    Answer(mrOK);
    Trigger(action);
    SetFaults("");
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    EXPECT_EQ(Asked()[0].Text, c.told);
    EXPECT_NE(Asked()[0].Details.find("500"), std::string::npos) << "the server's reply is behind the details";
    for (const std::string& request : RESTRequests()) EXPECT_EQ(request.rfind("GET ", 0), 0u) << request;
    EXPECT_EQ(Codes(grid), before);
  }
  // The absence code is used nowhere: the next try deletes it on the server,
  // and the gradebook opened again lacks it.
  {
    TConfiguratieForm form;
    form.SetConfiguratie(GNotilo()->Configuratie());
    Select(form.GAfwezigheden(), "Z");
    prompts_->Asked.clear();
    Trigger(form.findChild<QAction*>("AACDelete"));
    EXPECT_TRUE(Asked().empty()) << Asked()[0].Text;
    const Strings requests = RESTRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().rfind("DELETE NotiloParameter/", 0), 0u) << requests.back();
  }
  CloseDatabank();
  OpenAsEntry();
  const Strings codes = Codes(*GNotilo()->Configuratie()->AfwezigCodes());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "Z"), codes.end());
}

}  // namespace
}  // namespace notilo
