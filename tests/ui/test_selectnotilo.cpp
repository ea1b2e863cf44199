// The gradebook selection dialog against a stand-in web service: the
// school-year filter, the dialog that is skipped for a single gradebook, the
// checks of a new name, deleting on the server, and the local list.
#include <QCheckBox>
#include <QLineEdit>
#include <QAbstractItemModelTester>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <fstream>
#include <memory>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "local/localvisitors.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/frmselectnotilo.h"

namespace notilo {
namespace {

using testing::TUiStandIn;
using testing::UiTest;

// The current school year, read once; gradebooks are added at kJaar and at earlier years so each
// test can tell what the default school-year filter keeps from what it hides.
const int kJaar = TEnvironment::CurrentSchooljaar();

// Counts the times the watched widget is shown.
class TShowCounter : public QObject {
public:
  // The filter is installed once, at construction, and stays for the counter's lifetime, so every
  // Show of the watched object from then on is counted.
  explicit TShowCounter(QObject* watched) { watched->installEventFilter(this); }
  int Shown = 0;

protected:
  // Returning false lets every event, Show included, still reach the widget, so counting never
  // changes how the dialog behaves; Shown stays 0 when the dialog ends inside exec before it is
  // ever shown.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++Shown;
    return false;
  }
};

// Counts observer notifications other than noFree, so freeing a list's items does not add to the
// count; the local-list test expects exactly 1 for a whole refill.
class TNotifyCounter : public TtiObserver {
public:
  void Update(TtiObject*, TNotifyOperation operation) override {
    if (operation != noFree) ++Count;
  }
  int Count = 0;
};

// Reads the display text of column 0 for each row, in model order, so the tests compare exactly
// the captions shown, year suffix included.
std::vector<std::string> ListTexts(const QListView& list) {
  std::vector<std::string> texts;
  const QAbstractItemModel* model = list.model();
  for (int i = 0; i < model->rowCount(); ++i) texts.push_back(model->index(i, 0).data().toString().toStdString());
  return texts;
}

// Sets the current index through the view, which is what the form reads as the selected gradebook;
// row must be below the model's rowCount or the index is invalid.
void SelectRow(QListView& list, int row) { list.setCurrentIndex(list.model()->index(row, 0)); }

// Ends a modal loop the test did not expect, so a fault cannot hang the test.
void RejectLater(QDialog& form) {
  // The timer takes the form as its context, so it is dropped with the form and never fires into a
  // destroyed dialog; a dialog that ends within 5000 ms never runs the callback.
  QTimer::singleShot(5000, &form, [&form] {
    ADD_FAILURE() << "The dialog waited for the teacher";
    form.reject();
  });
}

// The caption a list row is expected to show, e.g. Caption("Oud", 2015) gives "Oud (schooljaar:
// 2015)".
std::string Caption(const std::string& naam, int jaar) { return naam + " (schooljaar: " + std::to_string(jaar) + ")"; }

// Each test gets a stand-in of its own, so the teacher's gradebooks are
// exactly the ones the test makes; the shared website connection logs on
// afresh to it.
class SelectNotiloTest : public UiTest {
protected:
  // Registers the REST visitors once for the suite, before any SetUp, so the form reads and
  // deletes through the web-service paths.
  static void SetUpTestSuite() { RegisterRESTVisitors(); }

  void SetUp() override {
    UiTest::SetUp();
    standIn = std::make_unique<TUiStandIn>();
    GRemoteMode = true;
    GWebSiteComm.reset();
    SetRESTConnection(nullptr);
    testing::SetStandInCredentials(*GEnvironment(), *standIn);
  }
  void TearDown() override {
    GWebSiteComm.reset();
    standIn.reset();
    UiTest::TearDown();
  }

  // The server requests that mark a gradebook deleted.
  std::vector<std::string> DeleteRequests() {
    // Each logged PUT or DELETE, in order, as "method path body"; the reads of the list made at
    // FormShow are left out.
    std::vector<std::string> found;
    for (const auto& request : standIn->Requests())
      if (request["method"] == "PUT" || request["method"] == "DELETE")
        found.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>() + " " +
                        request["body"].get<std::string>());
    return found;
  }
  bool DeletedOnServer(int id) {
    for (const auto& row : standIn->AllNotilos())
      if (row["ID"] == id) return row["Deleted"] == true;
    return false;
  }

  std::unique_ptr<TUiStandIn> standIn;
};

// Two gradebooks exist but only one is of this school year, so exec accepts it at once without
// showing; choice 2 is the existing-gradebook choice, and AvailableNotilos still holds both
// because only the shown list is filtered.
TEST_F(SelectNotiloTest, OneGradebookOfThisSchoolYearIsChosenWithoutShowingTheDialog) {
  const int id = standIn->AddNotilo("Wiskunde 5A", kJaar);
  standIn->AddNotilo("Wiskunde 4A", kJaar - 1);
  TSelectNotiloForm form;
  TShowCounter shown(&form);
  RejectLater(form);
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(shown.Shown, 0);
  EXPECT_EQ(form.GetChoice(), 2);
  ASSERT_NE(form.GetSelectedNotilo(), nullptr);
  EXPECT_EQ(form.GetSelectedNotilo()->Description(), "Wiskunde 5A");
  EXPECT_EQ(form.GetSelectedNotilo()->GetID(), id);
  EXPECT_EQ(form.AvailableNotilos().Count(), 2);
}

// With every school year shown, two gradebooks are candidates, so the dialog must appear for the
// teacher to choose.
TEST_F(SelectNotiloTest, AllSchoolYearsPresetShowsTheDialog) {
  standIn->AddNotilo("Wiskunde 5A", kJaar);
  standIn->AddNotilo("Wiskunde 4A", kJaar - 1);
  TSelectNotiloForm form;
  form.SetShowAllSchoolYears(true);
  bool seen = false;
  // The zero-delay timer is queued before exec and only runs once exec's event loop has started,
  // which is why it can see the dialog visible and then choose row 1 and click OK.
  QTimer::singleShot(0, &form, [&] {
    seen = form.isVisible();
    EXPECT_EQ(ListTexts(*form.LBNotiloen()),
              (std::vector<std::string>{Caption("Wiskunde 5A", kJaar), Caption("Wiskunde 4A", kJaar - 1)}));
    SelectRow(*form.LBNotiloen(), 1);
    QTest::mouseClick(form.BOK(), Qt::LeftButton);
  });
  RejectLater(form);
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_TRUE(seen);
  ASSERT_NE(form.GetSelectedNotilo(), nullptr);
  EXPECT_EQ(form.GetSelectedNotilo()->Description(), "Wiskunde 4A");
}

TEST_F(SelectNotiloTest, TheSchoolYearFilterAndTheEnabling) {
  standIn->AddNotilo("Wiskunde 5A", kJaar);
  standIn->AddNotilo("Oud", kJaar - 1);
  standIn->AddNotilo("Frans 5A", kJaar);
  TSelectNotiloForm form;
  // FormShow fills the widgets without a modal loop, so the test can drive them directly.
  form.FormShow();
  // Fatal mode aborts at once on any inconsistency the list model shows during the later filter
  // change.
  QAbstractItemModelTester tester(form.LBNotiloen()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // "Oud" of last year is hidden by default, and the remaining rows keep the order in which they
  // were added.
  EXPECT_EQ(ListTexts(*form.LBNotiloen()),
            (std::vector<std::string>{Caption("Wiskunde 5A", kJaar), Caption("Frans 5A", kJaar)}));
  EXPECT_TRUE(form.RBExisting()->isChecked());
  EXPECT_TRUE(form.RBExisting()->isEnabled());
  EXPECT_TRUE(form.LBNotiloen()->isEnabled());
  EXPECT_FALSE(form.ENaam()->isEnabled());
  EXPECT_TRUE(form.BDelete()->isEnabled());
  // On opening, the first shown row is preselected.
  EXPECT_EQ(form.GetSelectedNotilo(), form.ShownNotilos().GetItems(0));

  // The selection follows the gradebook, not the row: after showing every year "Oud" takes row 1,
  // yet "Frans 5A" stays selected.
  SelectRow(*form.LBNotiloen(), 1);
  form.CBToonAlleNotilojes()->click();
  EXPECT_EQ(form.ShownNotilos().Count(), 3);
  EXPECT_EQ(ListTexts(*form.LBNotiloen())[1], Caption("Oud", kJaar - 1));
  ASSERT_NE(form.GetSelectedNotilo(), nullptr);
  EXPECT_EQ(form.GetSelectedNotilo()->Description(), "Frans 5A");

  // Switching to a new gradebook enables the name field, disables the list and gives choice 0;
  // switching back restores choice 2.
  form.RbNew()->click();
  EXPECT_TRUE(form.ENaam()->isEnabled());
  EXPECT_FALSE(form.LBNotiloen()->isEnabled());
  EXPECT_EQ(form.GetChoice(), 0);
  form.RBExisting()->click();
  EXPECT_FALSE(form.ENaam()->isEnabled());
  EXPECT_TRUE(form.LBNotiloen()->isEnabled());
  EXPECT_EQ(form.GetChoice(), 2);

  // Existing chosen without a selection.
  form.LBNotiloen()->clearSelection();
  // Answers are queued before the click; with existing chosen and nothing selected, OK only shows
  // serrselectnotilo and the dialog is not accepted.
  Answer(mrOK);
  form.BOKClick();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{serrselectnotilo});
  EXPECT_NE(form.result(), QDialog::Accepted);
}

// With only a last-year gradebook the filtered list is empty, so the new-gradebook choice is
// preselected and existing cannot be chosen.
TEST_F(SelectNotiloTest, WithoutGradebooksOfThisYearANewOneIsPreselected) {
  standIn->AddNotilo("Oud", kJaar - 1);
  TSelectNotiloForm form;
  form.FormShow();
  EXPECT_TRUE(form.RbNew()->isChecked());
  EXPECT_FALSE(form.RBExisting()->isEnabled());
  EXPECT_FALSE(form.LBNotiloen()->isEnabled());
  EXPECT_TRUE(form.ENaam()->isEnabled());
  EXPECT_EQ(form.LBNotiloen()->model()->rowCount(), 0);
  form.show();
  // The focus widget is only meaningful once the window is really exposed, hence the wait.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.focusWidget(), form.ENaam());

  // The older year shown, existing may be chosen again.
  form.CBToonAlleNotilojes()->click();
  // Showing every year brings "Oud" into the list, so existing becomes choosable again.
  EXPECT_TRUE(form.RBExisting()->isEnabled());
  EXPECT_EQ(form.LBNotiloen()->model()->rowCount(), 1);
}

// A new name is refused when blank (serrentername) or when it matches, ignoring case and
// surrounding spaces, any server gradebook of any year, hidden ones included, or any local
// databank name (sduplicatename).
TEST_F(SelectNotiloTest, ANewNameMustBeFreeEverywhere) {
  standIn->AddNotilo("Wiskunde 5A", kJaar);
  standIn->AddNotilo("Frans 5A", kJaar);
  standIn->AddNotilo("Geschiedenis", kJaar - 2);
  GEnvironment()->Databanken().AddDatabank("Lokaal boek", kJaar);
  TSelectNotiloForm form;
  form.FormShow();
  form.RbNew()->click();
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"   ", serrentername},
      {"lokaal BOEK", sduplicatename},
      {" WISKUNDE 5a ", sduplicatename},
      {"geschiedenis", sduplicatename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the recorded prompts per case keeps MessageTexts to that case's one message.
    prompts_->Asked.clear();
    form.ENaam()->setText(c.name);
    Answer(mrOK);
    form.BOKClick();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  prompts_->Asked.clear();
  // An accepted name is trimmed: "  Nieuw boek  " becomes "Nieuw boek", and no message is asked.
  form.ENaam()->setText("  Nieuw boek  ");
  form.BOKClick();
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.GetChoice(), 0);
  EXPECT_EQ(form.GetNewName(), "Nieuw boek");
}

// Deleting asks first; only on mrYes is the server told, and only then do the form's lists change.
TEST_F(SelectNotiloTest, DeletingAGradebookOnTheServer) {
  standIn->AddNotilo("Wiskunde 5A", kJaar);
  const int frans = standIn->AddNotilo("Frans 5A", kJaar);
  TSelectNotiloForm form;
  form.FormShow();

  // Nothing selected.
  form.LBNotiloen()->clearSelection();
  Answer(mrOK);
  form.BDeleteClick();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Caption, "Opmerking");
  EXPECT_EQ(Asked()[0].Text, "Kies eerst een notilo om te verwijderen");
  EXPECT_EQ(Asked()[0].Type, mtInformation);
  ASSERT_EQ(Asked()[0].Buttons.size(), 1u);
  EXPECT_EQ(Asked()[0].Buttons[0].Caption, "&OK");

  // Not confirmed.
  prompts_->Asked.clear();
  // Clearing the requests of the read at FormShow makes the empty check below concern the refused
  // delete alone.
  standIn->ClearRequests();
  // Row 1 is "Frans 5A", the second gradebook added.
  SelectRow(*form.LBNotiloen(), 1);
  Answer(mrNo);
  form.BDeleteClick();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Type, mtWarning);
  EXPECT_EQ(Asked()[0].Text,
            "Alle gegevens van notilo \"Frans 5A\" zullen verwijderd worden! Bent u zeker dat u deze notilo wilt "
            "verwijderen ?");
  ASSERT_EQ(Asked()[0].Buttons.size(), 2u);
  EXPECT_EQ(Asked()[0].Buttons[0].Result, mrYes);
  EXPECT_EQ(Asked()[0].Buttons[1].Result, mrNo);
  EXPECT_TRUE(standIn->Requests().empty());
  EXPECT_EQ(form.ShownNotilos().Count(), 2);

  // Confirmed: the private connection logs on with the saved credentials.
  Answer(mrYes);
  form.BDeleteClick();
  // The delete is one PUT marking the gradebook Deleted on its REST path, not a DELETE request.
  EXPECT_EQ(DeleteRequests(),
            std::vector<std::string>{"PUT /bin/server.fcgi/REST/notilo/" + std::to_string(frans) + " {\"Deleted\":true}"});
  EXPECT_TRUE(DeletedOnServer(frans));
  // The deleted name is recorded, and the gradebook leaves both the available and the shown list.
  EXPECT_EQ(form.DeletedNames(), std::vector<std::string>{"Frans 5A"});
  EXPECT_EQ(form.AvailableNotilos().Count(), 1);
  EXPECT_EQ(ListTexts(*form.LBNotiloen()), std::vector<std::string>{Caption("Wiskunde 5A", kJaar)});

  // Its name is no longer free.
  prompts_->Asked.clear();
  // A deleted gradebook's name, compared ignoring case, is still refused, with sduplicatedeleted
  // rather than sduplicatename.
  form.RbNew()->click();
  form.ENaam()->setText("frans 5a");
  Answer(mrOK);
  form.BOKClick();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{sduplicatedeleted});
  EXPECT_NE(form.result(), QDialog::Accepted);
}

// The three answers are consumed in order: confirm the delete, cancel the failed logon,
// acknowledge that there is no connection.
TEST_F(SelectNotiloTest, DeletingWithoutLogonLeavesTheList) {
  const int id = standIn->AddNotilo("Wiskunde 5A", kJaar);
  standIn->AddNotilo("Frans 5A", kJaar);
  TSelectNotiloForm form;
  form.FormShow();
  SelectRow(*form.LBNotiloen(), 0);
  // A wrong sync password makes the logon before the delete fail.
  GEnvironment()->SetSyncPassword("fout");
  Answer(mrYes);     // delete
  Answer(mrCancel);  // "Niet aanmelden"
  Answer(mrOK);      // no connection
  form.BDeleteClick();
  ASSERT_EQ(Asked().size(), 3u);
  EXPECT_EQ(Asked()[1].Caption, "Aanmelden op website mislukt");
  EXPECT_EQ(Asked()[2].Text, sgeenserverconnectie);
  EXPECT_TRUE(DeleteRequests().empty());
  EXPECT_FALSE(DeletedOnServer(id));
  EXPECT_EQ(form.ShownNotilos().Count(), 2);
  EXPECT_TRUE(form.DeletedNames().empty());
}

// The teacher logged on, then the list cannot be read: the failure is told
// in Dutch with its cause, the server's text behind the details, and the
// dialog ends as cancelled without showing.
TEST_F(SelectNotiloTest, AFailedReadIsToldInDutchAndEndsTheDialogAsCancelled) {
  standIn->AddNotilo("Wiskunde 5A", kJaar);
  struct TCase {
    const char* situation;
    std::string cause;
  };
  const TCase cases[] = {{"the server answers 500", "De server meldde een fout (500)."},
                         {"nothing answers", "Kan de website niet contacteren: er is geen verbinding."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.situation);
    // Each case starts from a fresh connection that logs on successfully; only then is the read
    // made to fail.
    GWebSiteComm.reset();
    ASSERT_EQ(GetWebSiteComm()->Connect(*GEnvironment()), kConnectOK);
    // A port on which nothing listens, used for the case where nothing answers.
    testing::TClosedPort closed;
    if (c.cause.find("500") != std::string::npos)
      testing::SetStandInFaults(*standIn, "500@1");
    else
      GetWebSiteComm()->WebClient()->SetURL("http://127.0.0.1:" + std::to_string(closed.Port()) + "/");
    prompts_->Asked.clear();
    Answer(mrOK);
    TSelectNotiloForm form;
    TShowCounter shown(&form);
    // The result is preset to Accepted so that Rejected afterwards proves the failed read set it.
    form.setResult(QDialog::Accepted);
    RejectLater(form);
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    testing::SetStandInFaults(*standIn, "");
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(shown.Shown, 0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    // The message is the fixed text, the cause, a blank line, then "Niet gelezen:" and the item
    // that was not read.
    EXPECT_EQ(Asked()[0].Text, std::string(sNotilosNietGelezen) + "\n" + c.cause + "\n\nNiet gelezen:\n" +
                                   sNotilosNietGelezenItem);
    EXPECT_FALSE(Asked()[0].Details.empty()) << "the server's or the library's text is behind the details";
  }
}

// Working locally, with a books folder of the test's own.
class LocalNotiloTest : public UiTest {
protected:
  // The books folder is a fresh temporary directory, checked valid first, so file scans see only
  // the test's own files.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(books_.isValid());
    GEnvironment()->SetBoekenmap(books_.path().toStdString());
  }
  // Full path of a file in the test's books folder.
  std::string Book(const char* name) const { return books_.filePath(name).toStdString(); }
  QTemporaryDir books_;
};

// The local gradebooks only: an entry without a file (a gradebook of the
// server's, from online use) is not offered, so it never becomes an empty file.
TEST_F(LocalNotiloTest, TheConfigurationsGradebooksWithAFileWithTheirPositions) {
  TDatabanken& databanken = GEnvironment()->Databanken();
  databanken.AddDatabank("Demo", kJaar);
  databanken.AddDatabank("Wiskunde", kJaar)->SetFilename("wiskunde.ovn");
  databanken.AddDatabank("", 2015)->SetFilename("oud.ovn");
  databanken.AddDatabank("Frans", kJaar);
  databanken.AddDatabank("   ", kJaar - 1)->SetFilename("/elders/blanco.ovn");
  TAvailableNotiloList list;
  list.Add(std::make_unique<TAvailableNotilo>());
  TNotifyCounter counter;
  list.AttachObserver(&counter);
  // Only the three entries with a file are offered; the item that was in the list beforehand is
  // gone, and the observer is notified once for the whole refill.
  EXPECT_EQ(FillLocalNotiloList(*GEnvironment(), list), 3);
  EXPECT_EQ(counter.Count, 1);
  list.DetachObserver(&counter);
  ASSERT_EQ(list.Count(), 3);
  struct Expected {
    const char* oid;
    std::string description;
    int schooljaar;
  } expected[] = {{"1", "Wiskunde", kJaar},
                  {"2", "*2015", 2015},
                  {"4", std::string("*").append(std::to_string(kJaar - 1)), kJaar - 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetItems(i)->OID().AsString(), expected[i].oid);
    EXPECT_EQ(list.GetItems(i)->Description(), expected[i].description);
    EXPECT_EQ(list.GetItems(i)->Schooljaar(), expected[i].schooljaar);
    EXPECT_EQ(list.GetItems(i)->OwnerID(), 0);
  }
}

TEST_F(LocalNotiloTest, DeletingIsNotOfferedLocally) {
  // A website that would answer: nothing may reach it.
  TUiStandIn standIn;
  testing::SetStandInCredentials(*GEnvironment(), standIn);
  GEnvironment()->SetPersistence(pmLocal);
  GEnvironment()->Databanken().AddDatabank("Demo", kJaar);
  GEnvironment()->Databanken().AddDatabank("Wiskunde", kJaar)->SetFilename("wiskunde.ovn");
  GEnvironment()->Databanken().AddDatabank("", 2015)->SetFilename("oud.ovn");
  TSelectNotiloForm form;
  form.SetShowAllSchoolYears(true);
  form.FormShow();
  EXPECT_EQ(ListTexts(*form.LBNotiloen()),
            (std::vector<std::string>{Caption("Wiskunde", kJaar), Caption("*2015", 2015)}));
  EXPECT_FALSE(form.BDelete()->isEnabled());
  SelectRow(*form.LBNotiloen(), 1);
  form.BDeleteClick();
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(standIn.Requests().empty());
  EXPECT_EQ(form.ShownNotilos().Count(), 2);
}

// A lost list never hides a teacher's file: the gradebook files in the books
// folder that no entry names are offered, by the name and year they hold.
TEST_F(LocalNotiloTest, GradebookFilesTheListDoesNotNameAreOffered) {
  SetReadLocalTitleHandler(&ReadLocalNotiloTitle);
  // Creates an SQLite file and runs the given SQL on it; an ASSERT failing inside the lambda only
  // leaves the lambda.
  auto make = [](const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  // One file holds a gradebook row with its name and year, one is already named by an entry, one
  // is not a database and one has another extension.
  make(Book("demo_202409011200.ovn"),
       "CREATE TABLE notilo (ID INTEGER PRIMARY KEY, Naam TEXT, Schooljaar INTEGER);"
       "INSERT INTO notilo VALUES (1, 'Demo', 2024)");
  make(Book("gekend.ovn"), "CREATE TABLE notilo (ID INTEGER PRIMARY KEY, Naam TEXT, Schooljaar INTEGER)");
  std::ofstream(Book("los.ovn")) << "geen databank";
  std::ofstream(Book("notities.txt")) << "geen notiloje";
  GEnvironment()->Databanken().AddDatabank("Gekend", kJaar)->SetFilename("gekend.ovn");

  TAvailableNotiloList list;
  // Three offers: the named entry, "Demo 2024" read from its row, and "los" by its file name with
  // the current school year; notities.txt is not offered.
  EXPECT_EQ(FillLocalNotiloList(*GEnvironment(), list), 3);
  std::vector<std::string> shown;
  for (int i = 0; i < list.Count(); ++i)
    shown.push_back(list.GetItems(i)->Description() + " " + std::to_string(list.GetItems(i)->Schooljaar()));
  EXPECT_EQ(shown, (std::vector<std::string>{"Gekend " + std::to_string(kJaar), "Demo 2024",
                                             "los " + std::to_string(TEnvironment::CurrentSchooljaar())}));
  // A found file is added to the configuration under its name and year, with the bare file name.
  const TDatabank* demo = GEnvironment()->Databanken().FindDatabank("Demo", 2024);
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->Filename(), "demo_202409011200.ovn");
  // Asked again, nothing is added twice.
  EXPECT_EQ(FillLocalNotiloList(*GEnvironment(), list), 3);
}

}  // namespace
}  // namespace notilo
