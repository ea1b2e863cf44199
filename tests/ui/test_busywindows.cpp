// A window is never freed under a command that still runs. While each
// command runs (its dialog open, or its reads under way), a close of its
// window or an "Open notiloje" arrives, as from a busy program or a quick
// teacher: the command runs to its end, what it confirmed is stored, and the
// close or the opening happens after it.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/fixedpoint.h"
#include "core/config.h"
#include "core/mdldisplay_ingave.h"
#include "core/mdlunsaved.h"
#include "core/notilodatabank.h"
#include "opf/tipersistence.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "tests/ui/commands_fixture.h"
#include "ui/common/actions.h"
#include "ui/leerlingen/frmeditleerling.h"
#include "ui/leerlingen/frmleerlingen.h"
#include "ui/main/frmmain.h"
#include "ui/main/frmselectnotilo.h"
#include "ui/main/frmweblogin.h"
#include "ui/print/dlgexportspreadsheet.h"
#include "ui/print/dlgprepareprint.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmpunten.h"
#include "ui/synchro/frmsynchronize.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

// The points and the groups windows of a main window, on a gradebook of the
// stand-in that is the main window's open gradebook.
class BusyWindowsTest : public CommandsTest {
protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The opening connects the default layer, as the program's start-up sets it.
    GTIOPFManager().SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
  }
  void TearDown() override {
    // The main window owns the windows it made; the gradebook goes after them.
    main.reset();
    CloseDatabank();
    GWebSiteComm.reset();
    InstallNotiloLoader();
    CommandsTest::TearDown();
  }

  void OpenInMainWindow() {
    OpenGradebook();
    // Nothing unsaved: an opening asks nothing before it closes the gradebook.
    SaveNotiloData(GNotilo());
    ASSERT_FALSE(HasUnsavedChanges(*GNotilo()));
    // The gradebook is current already: the opening only makes its entry current.
    SetOpenNotiloHandler([](const std::string&, const std::string&, const std::string&, const std::string&, int) {});
    TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Commando's", TEnvironment::CurrentSchooljaar());
    entry->SetID(notiloID);
    OpenDatabank(entry, false);
    main = std::make_unique<TMainForm>();
    main->ShowPuntenForm();
    form = qobject_cast<TPuntenForm*>(main->PuntenForm());
    ASSERT_TRUE(form);
    form->resize(1000, 600);
    QApplication::processEvents();
    FlushActionUpdates();
    ASSERT_EQ(form->CurrentGroep(), Groep("3A"));
  }

  TLeerlingForm& ShowGroepenWindow() {
    main->ShowLeerlingForm();
    QApplication::processEvents();
    FlushActionUpdates();
    return *qobject_cast<TLeerlingForm*>(main->LeerlingForm());
  }

  // Runs the event loop until `done` holds (at most a few seconds).
  static bool Until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
      QApplication::processEvents();
      QTest::qWait(5);
    }
    return done();
  }

  // A click on the group's line in the points window's list, as a teacher's mouse makes it.
  void ClickGroep(const std::string& omschrijving) {
    QTreeView* list = form->LVGroepen;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      if (model->data(index).toString().toStdString() != omschrijving) continue;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
      return;
    }
    ADD_FAILURE() << omschrijving << " is not in the list";
  }

  // The main window's "Open notiloje", and the selection the opening shows, cancelled.
  void OpenAnotherWhenAsked() {
    WhenModal<TSelectNotiloForm>([](TSelectNotiloForm& d) { d.reject(); });
  }

  // The points entry takes a 7 for Janssens; its OK and an "Open notiloje"
  // arrive together.
  void EnterSevenThenOpen() {
    WhenModal<TIngavePuntenForm>([this](TIngavePuntenForm& d) {
      for (TtiObject* item : *d.Rows()) {
        auto* row = static_cast<TDisplayPuntenIngave*>(item);
        if (row->Leerling != nullptr && row->Leerling->Naam() == "Janssens") row->SetPuntAsFloat(TFixed::FromInt(7));
      }
      Click(d.ButOK());
      main->AOpen()->trigger();
    });
    OpenAnotherWhenAsked();
  }

  void ExpectOpenedAfterTheEntry() {
    EXPECT_TRUE(Until([&] { return !HasGDatabank(); }));
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(Sent("POST NotiloPunt")) << "the point confirmed is stored";
  }

  bool Sent(const std::string& request) {
    const Strings requests = RESTRequests();
    return std::find(requests.begin(), requests.end(), request) != requests.end();
  }

  std::unique_ptr<TMainForm> main;
};

TEST_F(BusyWindowsTest, ACloseOrAnOpeningAskedWhileACommandRunsWaitsForIt) {
  struct TRow {
    const char* name;
    // Starts the command; what arrives while it runs is in the command's own steps.
    std::function<void()> run;
    // What holds once the command and what waited for it are done.
    std::function<void()> check;
  };
  QTemporaryDir folder;
  const std::string exportPath = folder.filePath("punten.xls").toStdString();
  const std::vector<TRow> rows = {
      {"print, then close the points window",
       [&] {
         SelectToets(Toets("T1"));
         WhenModal<TPreparePrintForm>([&](TPreparePrintForm& d) {
           Click(d.BPDlg->button(QDialogButtonBox::Ok));
           form->close();
         });
         Trigger(form->APrint);
       },
       [&] {
         EXPECT_TRUE(Until([&] { return form.isNull(); }));
         EXPECT_EQ(WindowsShown, Strings{"TAfdrukForm"});
       }},
      {"a group chosen, then close the points window",
       [&] {
         QTimer::singleShot(0, form.data(), [&] { form->close(); });
         ClickGroep("3B");
       },
       [&] { EXPECT_TRUE(Until([&] { return form.isNull(); })); }},
      {"points entry, then open another gradebook",
       [&] {
         SelectToets(Toets("T1"));
         EnterSevenThenOpen();
         Trigger(form->AIngavePunten);
       },
       [&] { ExpectOpenedAfterTheEntry(); }},
      {"points entry by a double-click in the grid, then open another gradebook",
       [&] {
         SelectToets(Toets("T1"));
         EnterSevenThenOpen();
         QTest::mouseDClick(form->GPunten->viewport(), Qt::LeftButton, {},
                            form->GPunten->CellRect(form->GPunten->Col(), 1).center());
       },
       [&] { ExpectOpenedAfterTheEntry(); }},
      {"new pupil, then open another gradebook",
       [&] {
         // Pupils are made by hand without the administration's logon; the
         // opening then asks for one, and is cancelled there.
         GEnvironment()->SetSyncPassword("");
         TLeerlingForm& groepen = ShowGroepenWindow();
         WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
           d.ENaam()->setText("Nieuwe");
           d.EVoornaam()->setText("Leerling");
           QTest::keyClick(&d, Qt::Key_Return);
           main->AOpen()->trigger();
         });
         WhenModal<TWebsiteLoginForm>([](TWebsiteLoginForm& d) { d.reject(); });
         Trigger(groepen.LLInsert());
       },
       [&] {
         EXPECT_TRUE(Until([&] { return !HasGDatabank(); }));
         EXPECT_TRUE(main->LeerlingForm() == nullptr);
         EXPECT_TRUE(Sent("POST NotiloLid")) << "the pupil confirmed is stored in the group";
       }},
      {"export, then open another gradebook",
       [&] {
         WhenModal<TSpreadSheertExportForm>([&](TSpreadSheertExportForm& d) {
           d.findChild<QLineEdit*>("FEExport")->setText(QString::fromStdString(exportPath));
           Click(d.findChild<QDialogButtonBox*>("BPExport")->buttons().at(0));
           main->AOpen()->trigger();
         });
         OpenAnotherWhenAsked();
         Trigger(form->AExport);
       },
       [&] {
         EXPECT_TRUE(Until([&] { return !HasGDatabank(); }));
         EXPECT_TRUE(form.isNull());
         EXPECT_TRUE(QFile::exists(QString::fromStdString(exportPath)));
       }},
      {"synchronisation, then close the groups window",
       [&] {
         TLeerlingForm& groepen = ShowGroepenWindow();
         WhenModal<TSynchronizeForm>([&](TSynchronizeForm& d) {
           main->LeerlingForm()->close();
           d.reject();
         });
         Trigger(groepen.AGroepSync());
       },
       [&] { EXPECT_TRUE(Until([&] { return main->LeerlingForm() == nullptr; })); }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    testing::SetStandInCredentials(*GEnvironment(), *standIn);
    OpenInMainWindow();
    ASSERT_FALSE(HasFatalFailure());
    ClearRequests();
    WindowsShown.clear();
    row.run();
    row.check();
    main.reset();
    CloseDatabank();
    GWebSiteComm.reset();
    SetGNotilo(nullptr);
  }
}

// A group that could not be read is not shown, and the list shows the group
// the grid shows, however the other one was chosen: the highlight, the grid
// and the commands agree.
TEST_F(BusyWindowsTest, AfterAGroupThatCouldNotBeReadTheListShowsTheGroupOnScreen) {
  struct TWay {
    const char* name;
    std::function<void()> choose;
  };
  const std::vector<TWay> ways = {
      {"the mouse", [&] { ClickGroep("3B"); }},
      {"the keyboard",
       [&] {
         form->LVGroepen->setFocus();
         QTest::keyClick(form->LVGroepen, Qt::Key_Down);
       }},
      {"the window itself", [&] { form->SelectGroep(Groep("3B")); }},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.name);
    OpenGradebook();
    SetGNotilo(nullptr);
    OpenNotiloByID("", "", "", "", notiloID);
    ShowForm();
    ASSERT_EQ(form->CurrentGroep(), Groep("3A"));
    SetFaults("500@*");
    Answer(mrOK);
    way.choose();
    QApplication::processEvents();
    SetFaults("");
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Text.rfind("De gegevens van groep \"3B\" konden niet ingelezen worden.", 0), 0u);
    EXPECT_EQ(form->CurrentGroep(), Groep("3A"));
    EXPECT_EQ(form->SelectedGroep(), Groep("3A"));
    const QModelIndexList highlighted = form->LVGroepen->selectionModel()->selectedRows();
    ASSERT_EQ(highlighted.size(), 1);
    EXPECT_EQ(highlighted[0].data().toString().toStdString(), "3A");
    EXPECT_EQ(form->LVGroepen->currentIndex().data().toString().toStdString(), "3A");
    prompts_->Asked.clear();
    form->CloseNotilo();
    delete form.data();
    SetGNotilo(nullptr);
  }
}

}  // namespace
}  // namespace notilo
