// The points window: opening on the first group, loading a group (reading
// only what is still empty), subject tabs, filters, enabling, the stored
// group panel, the close check, the hint and letting go of the gradebook.
#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/inifile.h"
#include "core/config.h"
#include "core/status.h"
#include "tests/ui/layout_fixture.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "tests/ui/punten_fixture.h"
#include "ui/common/actions.h"
#include "ui/common/formstorage.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/binding/checklistbox.h"
#include "ui/punten/dlgfiltertypebeoordelingen.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo::testing {
namespace {

// Carries a time of day, so a column dated with it gets a hint showing date and time; kFebruary
// has none and gets a hint showing the date only.
const TDateTime kOctober = EncodeDateTime(2023, 10, 12, 10, 15, 0);
const TDateTime kFebruary = EncodeDate(2024, 2, 5);

// Builds on PuntenTest's gradebook with group groep and subject vak, and keeps the window in a
// QPointer so each test can see when it has been freed.
class PuntenFormTest : public PuntenTest {
protected:
  void SetUp() override {
    PuntenTest::SetUp();
    // Counts runs of the five read groups that load a group, so the tests can ask runs.Count
    // whether opening or selecting a group read anything.
    runs.Register({"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList"});
  }
  void TearDown() override {
    // The window is closed before the fixture's own teardown, so that teardown never runs while
    // the window still exists.
    Close();
    PuntenTest::TearDown();
  }

  TPuntenForm* Open() {
    form = ShowPuntenForm(nullptr);
    // Waits until the window is on screen, then handles pending events and action updates, so
    // every test starts from the state a user would see.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    QApplication::processEvents();
    FlushActionUpdates();
    return form;
  }

  // Closes the window (answering nothing) and lets it be freed.
  void Close() {
    if (form) form->CloseNotilo();
    // CloseNotilo leaves the window to deferred deletion; delivering the DeferredDelete events
    // frees it now, and the assertion holds only once the QPointer has gone null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form.isNull());
  }

  bool Enabled(QAction* action) {
    // Action updates are flushed first, so a change made just before the call (a new column, a
    // processing scope) already shows in isEnabled.
    FlushActionUpdates();
    return action->isEnabled();
  }

  // Fills the group's lists as a read would.
  void FillGroep(TGroep* target, TVak* subject) {
    // Gives the group one pupil, one source with code WIS and one column T1 (maximum 10, dated
    // kOctober) holding a 6 for that pupil, so the group needs no reads.
    TLeerling* leerling = AddLeerling("Aerts", "3A", 1, target);
    TBron* bron = subject->Bronnen()->AddBron(true);
    bron->SetCode("WIS");
    TIngaveToets* toets = AddIngave("T1", 10, kOctober, subject);
    SetPunt(leerling, toets, 6);
  }

  // Becomes null on its own when the window is deleted; Close and the closing tests rely on that.
  QPointer<TPuntenForm> form;
};

TEST_F(PuntenFormTest, OpensOnTheFirstGroupAtOnce) {
  // Renamed so the group added later sorts ahead of it: the list is checked to start with
  // "A-groep", not with the first group added.
  groep->SetOmschrijving("B-groep");
  FillGroep(groep, vak);
  TGroep* eerste = AddGroep("A-groep");
  TVak* frans = AddVak(eerste, "Frans");
  AddVak(eerste, "Engels")->Bronnen()->AddBron(true);
  FillGroep(eerste, frans);
  AddLeerling("Bosmans", "3B", 2, eerste);
  Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "[Proefboek] : Ingave beoordelingen en resultaten");
  EXPECT_EQ(form->objectName(), "PuntenForm");
  ASSERT_EQ(form->LVGroepen->model()->rowCount(), 2);
  EXPECT_EQ(form->LVGroepen->model()->index(0, 0).data().toString(), "A-groep");
  EXPECT_EQ(form->CurrentGroep(), eerste);
  EXPECT_EQ(form->SelectedGroep(), eerste);
  // One header row plus one row per pupil: Aerts and Bosmans give 3.
  EXPECT_EQ(form->GPunten->RowCount(), 3);
  // Three fixed columns plus one per column of the subject: Frans has only T1, so 4.
  EXPECT_EQ(form->GPunten->ColCount(), 4);
  // Engels gets a tab although it has no columns.
  ASSERT_EQ(form->TCVakken->count(), 2);
  EXPECT_EQ(form->TCVakken->tabText(0), "Frans");
  EXPECT_EQ(form->CurrentVak(), frans);
  EXPECT_TRUE(form->GridMediator()->Active());
  EXPECT_EQ(form->SBPuntenPanel0->text().toStdString(), GetVersionCaption());
  EXPECT_TRUE(Asked().empty());
  // Everything was there already: nothing was read.
  for (const char* group : {"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList"})
    EXPECT_EQ(runs.Count(group), 0) << group;
  // The keyboard walks the group list.
  form->LVGroepen->setFocus();
  // Down moves to the second row, groep ("B-groep"), and the tabs follow its subject.
  QTest::keyClick(form->LVGroepen, Qt::Key_Down);
  EXPECT_EQ(form->CurrentGroep(), groep);
  EXPECT_EQ(form->TCVakken->tabText(0), "Wiskunde");
}

// An icon as it shows on a button.
QImage Picture(const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(PuntenFormTest, EveryCommandHasAnIconOfItsOwnAndEveryButtonAHintNamingItsShortcut) {
  FillGroep(groep, vak);
  Open();
  const std::vector<QAction*> commands{form->AAddVak,       form->AEditVak,        form->ADeleteVak,
                                       form->AAddIngaveToets, form->AAddTotaalToets, form->AEditToets,
                                       form->ADeleteToets,  form->AIngavePunten,   form->ACopyIngaveToets,
                                       form->AImportToetsen, form->AUploadPunten,  form->APrint,
                                       form->AExport,       form->AExit};
  // Each icon is compared with every earlier one, so each pair is checked once: 14 commands give
  // 91 comparisons.
  for (size_t i = 0; i < commands.size(); ++i) {
    ASSERT_FALSE(commands[i]->icon().isNull()) << commands[i]->objectName().toStdString();
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(Picture(commands[i]->icon()), Picture(commands[j]->icon()))
          << commands[i]->objectName().toStdString() << " looks like " << commands[j]->objectName().toStdString();
  }
  // Drawn, not taken from a font that may lack the sign.
  EXPECT_EQ(Picture(form->APrint->icon()), Picture(NotiloIcon("print")));
  EXPECT_EQ(Picture(form->ACopyIngaveToets->icon()), Picture(NotiloIcon("copy")));

  // The hint check covers every tool button on the window, not only those listed above.
  for (QToolButton* button : form->findChildren<QToolButton*>()) {
    if (button->parent() == form->TCVakken) continue;  // the tab bar's own scroll arrows
    EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
  }
  // The hint ends with the shortcut in parentheses; the hint for editing a column has no shortcut
  // and so no parentheses.
  EXPECT_EQ(form->SBAddIngaveToets->toolTip(), "Nieuwe beoordeling kolom aanmaken (Ins)");
  EXPECT_EQ(form->SBIngavePunten->toolTip(), "Resultaten ingeven voor geselecteerde kolom (F2)");
  EXPECT_EQ(form->SBPrint->toolTip(), "Resultaten afdrukken voor de geselecteerde kolom (Ctrl+P)");
  EXPECT_EQ(form->SBEditToets->toolTip(), "Eigenschappen beoordeling wijzigen");
}

TEST_F(PuntenFormTest, TheGroupListNeedsNoSidewaysScrollBar) {
  FillGroep(groep, vak);
  groep->SetOmschrijving("3A wiskunde sterk");
  Open();
  // A zero maximum means no sideways range; the single column is exactly as wide as the viewport,
  // even with the long description set above.
  EXPECT_EQ(form->LVGroepen->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(form->LVGroepen->columnWidth(0), form->LVGroepen->viewport()->width());
}

TEST_F(PuntenFormTest, OnlyOneWindowAtATime) {
  FillGroep(groep, vak);
  TPuntenForm* first = Open();
  // A second call hands back the window that is already open, and PuntenForm gives the same one.
  EXPECT_EQ(ShowPuntenForm(nullptr), first);
  EXPECT_EQ(PuntenForm(), first);
}

TEST_F(PuntenFormTest, LoadingAGroupReadsOnlyWhatIsStillEmpty) {
  FillGroep(groep, vak);
  TGroep* leeg = AddGroep("Z-groep");
  TVak* subject = AddVak(leeg, "Chemie");
  // Marking the subject list empty is what makes selecting this group read; groep stays as filled
  // and is never read.
  leeg->Vakken()->SetObjectState(posEmpty);
  Open();
  ASSERT_EQ(form->CurrentGroep(), groep);
  form->SelectGroep(leeg);
  QApplication::processEvents();
  ASSERT_EQ(form->CurrentGroep(), leeg);
  EXPECT_EQ(runs.Count("ReadVakList"), 1);
  EXPECT_EQ(runs.Count("ReadBronList"), 1);
  EXPECT_EQ(runs.Count("ReadLidList"), 1);
  EXPECT_EQ(runs.Count("ReadToetsList"), 1);
  EXPECT_EQ(runs.Count("ReadPuntList"), 1);
  // After the reads the list counts as loaded, which is why selecting the group again reads
  // nothing.
  EXPECT_EQ(leeg->Vakken()->ObjectState(), posClean);
  // What the reads brought in stays: the group is not read again.
  FillGroep(leeg, subject);
  // Counts are reset so only reads caused by the two selections below would show.
  runs.Clear();
  form->SelectGroep(groep);
  form->SelectGroep(leeg);
  QApplication::processEvents();
  for (const char* group : {"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList"})
    EXPECT_EQ(runs.Count(group), 0) << group;
  // Header plus Aerts from FillGroep: the pupil added to the list is shown without a read.
  EXPECT_EQ(form->GPunten->RowCount(), 2);
}

TEST_F(PuntenFormTest, ACalculatedColumnWithOnePeriodSourceGetsItsReportPeriod) {
  FillGroep(groep, vak);
  // RAP gets exactly one period source, TWEE two and GEEN none; only RAP gets a report period.
  TBerekenToets* rapport = AddBereken("RAP", "T1", kOctober);
  TBron* periode = rapport->PeriodeBronnen()->AddBron(true);
  periode->SetBronID(77);
  periode->SetCode("Trimester1-2023");
  periode->SetOmschrijving("Eerste trimester");
  rapport->VakOnderdeelBronnen()->AddBron(true);
  TBerekenToets* twee = AddBereken("TWEE", "T1", kOctober);
  twee->PeriodeBronnen()->AddBron(true);
  twee->PeriodeBronnen()->AddBron(true);
  TBerekenToets* geen = AddBereken("GEEN", "T1", kOctober);
  // RAP is made clean so the test can show that deriving its period leaves it and the period
  // clean.
  rapport->SetObjectState(posClean);
  Open();
  ASSERT_TRUE(rapport->HasRapportPeriode());
  // The source code "Trimester1-2023" becomes the period code "Trimester1", and the source's
  // BronID 77 becomes its PE_ID.
  EXPECT_EQ(rapport->RapportPeriode()->Code(), "Trimester1");
  EXPECT_EQ(rapport->RapportPeriode()->Omschrijving(), "Eerste trimester");
  EXPECT_EQ(rapport->RapportPeriode()->PE_ID(), 77);
  EXPECT_EQ(rapport->ObjectState(), posClean);
  EXPECT_EQ(rapport->RapportPeriode()->ObjectState(), posClean);
  EXPECT_FALSE(twee->HasRapportPeriode());
  EXPECT_FALSE(geen->HasRapportPeriode());
  // Only the empty period lists were read: the calculated columns without sources.
  EXPECT_EQ(runs.Count("ReadBronList"), 3);
}

TEST_F(PuntenFormTest, AGroupWithoutSubjectsAsksAndMayStayEmpty) {
  groep->Vakken()->Clear();
  AddLeerling("Aerts", "3A", 1);
  // Declines the question that follows, so the window opens with no subject sheet.
  Answer(mrNo);
  Open();
  ASSERT_EQ(Asked().size(), 1u);
  const TPromptRequest& question = Asked()[0];
  EXPECT_EQ(question.Caption, "Geen puntenblad beschikbaar");
  EXPECT_EQ(question.Type, mtInformation);
  EXPECT_EQ(question.Text,
            "Voor de groep \"3A wiskunde\" werden nog geen puntenbladen aangemaakt.\r\n"
            "Wenst u een nieuw puntenblad aan te maken ?");
  ASSERT_EQ(question.Buttons.size(), 2u);
  EXPECT_EQ(question.Buttons[0].Caption, "Maak een puntenblad aan");
  EXPECT_EQ(question.Buttons[0].Result, mrYes);
  EXPECT_EQ(question.Buttons[1].Caption, "Geen puntenblad aanmaken");
  EXPECT_EQ(form->TCVakken->count(), 0);
  // Only the three fixed columns; the rows are header plus Aerts.
  EXPECT_EQ(form->GPunten->ColCount(), 3);
  EXPECT_EQ(form->GPunten->RowCount(), 2);
  EXPECT_EQ(form->CurrentVak(), nullptr);
  // A subject can still be added, but there is no subject to add a column to.
  EXPECT_TRUE(Enabled(form->AAddVak));
  EXPECT_FALSE(Enabled(form->AAddIngaveToets));
}

// Offline the import from the server is not offered, credentials or not.
TEST_F(PuntenFormTest, OfflineTheQuestionOffersNoImportEvenWithCredentials) {
  groep->Vakken()->Clear();
  GEnvironment()->SetSyncWebSite("https://school.example/");
  GEnvironment()->SetSyncUser("docent");
  GEnvironment()->SetSyncPassword("geheim");
  // Local persistence is what makes this offline; the sync site, user and password above are set
  // so the question is seen to leave out the import even so.
  GEnvironment()->SetPersistence(pmLocal);
  Answer(mrNo);
  Open();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Text,
            "Voor de groep \"3A wiskunde\" werden nog geen puntenbladen aangemaakt.\r\n"
            "Wenst u een nieuw puntenblad aan te maken ?");
  ASSERT_EQ(Asked()[0].Buttons.size(), 2u);
  EXPECT_EQ(Asked()[0].Buttons[0].Caption, "Maak een puntenblad aan");
  // Offline, Enter makes a subject sheet.
  EXPECT_EQ(Asked()[0].DefaultButton, mrYes);
  // Declining still leaves the grid mediator active.
  EXPECT_TRUE(form->GridMediator()->Active());
}

TEST_F(PuntenFormTest, TheTabsChooseTheSubjectsColumns) {
  FillGroep(groep, vak);
  TVak* frans = AddVak(groep, "Frans");
  TIngaveToets* dictee = AddIngave("DIC", 10, kOctober, frans);
  AddIngave("OPS", 10, kOctober, frans);
  Open();
  // Wiskunde holds only T1 from FillGroep.
  EXPECT_EQ(form->Toetsen()->Count(), 1);
  form->TCVakken->setCurrentIndex(1);
  EXPECT_EQ(form->CurrentVak(), frans);
  EXPECT_EQ(form->Toetsen()->Count(), 2);
  // Three fixed columns plus DIC and OPS; DIC was added first and takes the first column after the
  // fixed ones, index 3.
  EXPECT_EQ(form->GPunten->ColCount(), 5);
  EXPECT_EQ(form->GridMediator()->ToetsOfColumn(3), dictee);
  // With two tabs, Ctrl+PageDown moves from Frans to Wiskunde.
  QTest::keyClick(form->GPunten, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(form->CurrentVak(), vak);
  EXPECT_EQ(form->GPunten->ColCount(), 4);
  // A deleted column stays out of the list.
  dictee->SetDeleted(true);
  // From the first tab, APreviousVak lands on Frans, the last; reloading its columns leaves out
  // the deleted DIC.
  form->APreviousVak->trigger();
  EXPECT_EQ(form->CurrentVak(), frans);
  EXPECT_EQ(form->Toetsen()->Count(), 1);
}

TEST_F(PuntenFormTest, FiltersToggleColumnsAndTheirPictures) {
  FillGroep(groep, vak);
  TIngaveToets* februari = AddIngave("FEB", 10, kFebruary);
  TBerekenToets* totaal = AddBereken("TOT", "T1+FEB", kFebruary);
  Open();
  // Three fixed columns plus T1, FEB and TOT.
  EXPECT_EQ(form->GPunten->ColCount(), 6);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterTrimester1), 9);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterIngaveToets), 6);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterTypeBeoordeling), 2);
  ASSERT_TRUE(Enabled(form->AFilterTrimester1));
  // Unchecking the first-trimester filter drops one column and changes the button's picture;
  // triggering again restores both.
  form->AFilterTrimester1->trigger();
  EXPECT_EQ(form->GPunten->ColCount(), 5);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterTrimester1), 8);
  EXPECT_FALSE(form->AFilterTrimester1->isChecked());
  form->AFilterTrimester1->trigger();
  EXPECT_EQ(form->GPunten->ColCount(), 6);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterTrimester1), 9);
  EXPECT_TRUE(form->AFilterTrimester1->isChecked());
  form->AFilterBerekenToets->trigger();
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterBerekenToets), 5);
  EXPECT_EQ(form->GPunten->ColCount(), 4);
  EXPECT_EQ(form->GridMediator()->ToetsOfColumn(3), totaal);
  form->AFilterBerekenToets->trigger();
  form->AFilterIngaveToets->trigger();
  EXPECT_EQ(form->GPunten->ColCount(), 5);
  EXPECT_EQ(form->GridMediator()->ColumnOfToets(februari), 4);
  // A click on the button itself works the same way.
  QTest::mouseClick(form->SBFilterIngaveToets, Qt::LeftButton);
  EXPECT_EQ(form->GPunten->ColCount(), 6);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterIngaveToets), 6);
}

// Answers the evaluation-type filter dialog once it is shown: ticks the
// types at the given rows and presses OK, or Annuleren.
void AnswerTypeFilter(std::vector<int> rows, bool ok) {
  // Posted with a zero delay, it runs only once the dialog's modal loop is handling events, so it
  // has to be queued before the trigger that opens the dialog; a failed ASSERT only leaves the
  // lambda.
  QTimer::singleShot(0, [rows, ok] {
    auto* dialog = qobject_cast<TFilterTypeBeoordelingForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (int row : rows) dialog->CLBBeoordelingen()->item(row)->setCheckState(Qt::Checked);
    (ok ? dialog->BOK() : dialog->BCancel())->click();
  });
}

TEST_F(PuntenFormTest, TheTypeFilterKeepsTheCurrentColumn) {
  FillGroep(groep, vak);
  TBerekenToets* totaal = AddBereken("TOT", "T1", kFebruary);
  AddIngave("T2", 10, kFebruary + 1);
  Open();
  form->GridMediator()->SelectToets(totaal);
  // Cancelling changes nothing: still the three fixed columns plus T1, TOT and T2, and the picture
  // stays as it was.
  AnswerTypeFilter({}, false);
  form->AFilterTypeBeoordeling->trigger();
  EXPECT_EQ(form->GPunten->ColCount(), 6);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterTypeBeoordeling), 2);
  // Ticking row 1 and pressing OK leaves one column, and the column selected beforehand stays
  // current.
  AnswerTypeFilter({1}, true);
  form->AFilterTypeBeoordeling->trigger();
  EXPECT_EQ(form->GPunten->ColCount(), 4);
  EXPECT_EQ(form->CurrentToets(), totaal);
  EXPECT_EQ(form->FilterImageIndex(form->SBFilterTypeBeoordeling), 3);
  EXPECT_TRUE(form->AFilterTypeBeoordeling->isChecked());
}

TEST_F(PuntenFormTest, FiltersNeedAGroupWithColumnsButNotTheEndOfProcessing) {
  // A group with a pupil but no columns: the filters are off.
  AddLeerling("Aerts", "3A", 1);
  Open();
  EXPECT_FALSE(Enabled(form->AFilterTrimester2));
  // Adding a column enables the filter without reopening the window.
  AddIngave("T1", 10, kOctober);
  EXPECT_TRUE(Enabled(form->AFilterTrimester2));
  {
    // While the scope lives, filters stay enabled but adding a subject and closing are not; when
    // it ends at the closing brace, adding a subject works again.
    TProcessingScope processing("Bezig");
    EXPECT_TRUE(Enabled(form->AFilterTrimester2));
    EXPECT_TRUE(Enabled(form->AFilterTypeBeoordeling));
    EXPECT_FALSE(Enabled(form->AAddVak));
    EXPECT_FALSE(Enabled(form->AExit));
  }
  EXPECT_TRUE(Enabled(form->AAddVak));
}

TEST_F(PuntenFormTest, CommandsFollowTheCurrentGroupSubjectAndColumn) {
  FillGroep(groep, vak);
  TBerekenToets* rapport = AddBereken("RAP", "T1", kFebruary);
  Open();
  EXPECT_TRUE(Enabled(form->AAddVak));
  EXPECT_TRUE(Enabled(form->AEditVak));
  EXPECT_TRUE(Enabled(form->AAddTotaalToets));
  EXPECT_FALSE(Enabled(form->AImportToetsen)) << "needs stored website credentials";
  ASSERT_NE(form->CurrentToets(), nullptr);
  EXPECT_TRUE(Enabled(form->AEditToets));
  EXPECT_TRUE(Enabled(form->ACopyIngaveToets));
  // Uploading is not offered for T1, the current column.
  EXPECT_FALSE(Enabled(form->AUploadPunten));
  form->GridMediator()->SelectToets(rapport);
  // Copying applies to entered columns only, and uploading stays off for a calculated column until
  // the credentials and a report period are both present.
  EXPECT_FALSE(Enabled(form->ACopyIngaveToets));
  EXPECT_FALSE(Enabled(form->AUploadPunten));
  GEnvironment()->SetSyncWebSite("https://school.example/");
  GEnvironment()->SetSyncUser("docent");
  GEnvironment()->SetSyncPassword("geheim");
  rapport->SetRapportPeriode(std::make_unique<TRapportPeriode>());
  EXPECT_TRUE(Enabled(form->AUploadPunten));
  EXPECT_TRUE(Enabled(form->AImportToetsen));
  form->AFilterTrimester1->trigger();
  form->AFilterTrimester2->trigger();
  // With both trimester filters off only the fixed columns remain, so editing and printing have no
  // column, while closing stays possible.
  EXPECT_EQ(form->GPunten->ColCount(), 3);
  EXPECT_FALSE(Enabled(form->AEditToets));
  EXPECT_FALSE(Enabled(form->APrint));
  EXPECT_TRUE(Enabled(form->AExit));
  // The hint of a disabled command stays the same text.
  EXPECT_EQ(form->AEditToets->toolTip(), "Eigenschappen beoordeling wijzigen");
  EXPECT_EQ(form->SBEditToets->toolTip(), "Eigenschappen beoordeling wijzigen");
}

TEST_F(PuntenFormTest, TheGroupPanelIsStoredWithTheWindow) {
  FillGroep(groep, vak);
  Open();
  EXPECT_EQ(form->SBShowHide->toolTip().toStdString(), sHideGroepen);
  form->SPGroepen->setSizes({150, 700});
  // Closing stores the panel width; the next Open restores it.
  Close();
  Open();
  EXPECT_EQ(form->SPGroepen->sizes().value(0), 150);
  // Hiding the panel swaps the hint from sHideGroepen to sShowGroepen.
  form->SBShowHideClick();
  EXPECT_TRUE(form->PGroepen->isHidden());
  EXPECT_EQ(form->SBShowHide->toolTip().toStdString(), sShowGroepen);
  Close();
  const TIniFile ini(WindowStorageFileName());
  // Stored under section TPuntenForm with keys prefixed by the window's object name; the width is
  // kept while the panel is hidden, so showing it again restores 150.
  EXPECT_EQ(ini.ReadString("TPuntenForm", "PuntenForm_PGroepen.Visible", ""), "0");
  EXPECT_EQ(ini.ReadInteger("TPuntenForm", "PuntenForm_PGroepen.Width", 0), 150);
  EXPECT_NE(ini.ReadInteger("TPuntenForm", "PuntenForm_Left", -1), -1);
  Open();
  EXPECT_TRUE(form->PGroepen->isHidden());
  EXPECT_EQ(form->SBShowHide->toolTip().toStdString(), sShowGroepen);
  QTest::mouseClick(form->SBShowHide, Qt::LeftButton);
  EXPECT_FALSE(form->PGroepen->isHidden());
  EXPECT_EQ(form->SPGroepen->sizes().value(0), 150);
}

TEST_F(PuntenFormTest, ClosingAsksAboutTotalsNotYetSent) {
  FillGroep(groep, vak);
  // Only TOT is reported: RAP is already sent, LEEG has an empty formula, and FR belongs to
  // another subject.
  TBerekenToets* niet = AddBereken("TOT", "T1", kOctober);
  niet->SetOmschrijving("Totaal oktober");
  TBerekenToets* wel = AddBereken("RAP", "T1", kOctober);
  wel->SetDoorgestuurd(true);
  AddBereken("LEEG", "", kOctober);
  TVak* frans = AddVak(groep, "Frans");
  AddBereken("FR", "1", kOctober, frans);
  // Turns the question on; without it closing would not ask.
  GEnvironment()->SetShowNotSentOnChange(true);
  Open();
  Answer(mrCancel);
  form->close();
  // Deferred deletions are delivered to show that Cancel left the window alive, not merely hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Caption, "Gewijzigde punten nog niet doorgestuurd.");
  EXPECT_EQ(Asked()[0].Type, mtWarning);
  EXPECT_EQ(Asked()[0].Text,
            "Er zijn nog totalen die niet zijn doorgestuurd:\r\nTotaal oktober (TOT)\r\n"
            "Wilt U het venster sluiten zonder deze gewijzigde totalen door te sturen?");
  ASSERT_EQ(Asked()[0].Buttons.size(), 2u);
  EXPECT_EQ(Asked()[0].Buttons[0].Caption, "Venster sluiten");
  EXPECT_EQ(Asked()[0].Buttons[1].Caption, "Venster nog niet sluiten.");
  // The next answer lets the window close; closing through AExit asks again and the window is
  // freed.
  Answer(mrOK);
  form->AExit->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(PuntenFormTest, ClosingWorkingLocallyDoesNotAsk) {
  FillGroep(groep, vak);
  AddBereken("TOT", "T1", kOctober);
  GEnvironment()->SetShowNotSentOnChange(true);
  // Local persistence: the unsent total and the setting above give no question.
  GEnvironment()->SetPersistence(pmLocal);
  Open();
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(Asked().empty());
}

TEST_F(PuntenFormTest, TheHeaderHintShowsDescriptionAndDate) {
  FillGroep(groep, vak);
  // Dated at midnight, so its hint shows the date without a time.
  TIngaveToets* middernacht = AddIngave("MID", 10, EncodeDate(2023, 10, 13));
  Open();
  const int t1 = form->GridMediator()->ColumnOfToets(form->Toetsen()->GetItems(0));
  EXPECT_EQ(form->GridHint(t1, 0), "Toets T1\r\n12-10-2023 10:15:00");
  EXPECT_EQ(form->GridHint(form->GridMediator()->ColumnOfToets(middernacht), 0), "Toets MID\r\n13-10-2023");
  // Only the header row of a column has a hint: row 1 is a pupil's row and column 1 a fixed
  // column.
  EXPECT_EQ(form->GridHint(t1, 1), "");
  EXPECT_EQ(form->GridHint(1, 0), "");
  // Moving the mouse over the header sets the grid's hint.
  const QRect header = form->GPunten->CellRect(t1, 0);
  QTest::mouseMove(form->GPunten->viewport(), header.center());
  QApplication::processEvents();
  EXPECT_EQ(form->GPunten->Hint(), "Toets T1\r\n12-10-2023 10:15:00");
  QTest::mouseMove(form->GPunten->viewport(), form->GPunten->CellRect(t1, 1).center());
  QApplication::processEvents();
  EXPECT_EQ(form->GPunten->Hint(), "");
}

TEST_F(PuntenFormTest, ClickingAHeaderMakesItsColumnCurrent) {
  FillGroep(groep, vak);
  TIngaveToets* tweede = AddIngave("T2", 10, kOctober + 1);
  Open();
  const int col = form->GridMediator()->ColumnOfToets(tweede);
  // Clicks the centre of T2's header cell; Left then moves to the first column, T1.
  QTest::mouseClick(form->GPunten->viewport(), Qt::LeftButton, {}, form->GPunten->CellRect(col, 0).center());
  EXPECT_EQ(form->CurrentToets(), tweede);
  QTest::keyClick(form->GPunten, Qt::Key_Left);
  EXPECT_EQ(form->CurrentToets(), form->Toetsen()->GetItems(0));
}

TEST_F(PuntenFormTest, StatusMessagesShowWhileTheWindowLives) {
  FillGroep(groep, vak);
  std::string elsewhere;
  // Receives status messages while no points window exists; while the window is open they go to
  // its second status panel and the handler gets nothing.
  StatusHandler = [&elsewhere](const std::string& message) { elsewhere = message; };
  Open();
  ShowStatus("Punten ophalen");
  EXPECT_EQ(form->SBPuntenPanel1->text(), "Punten ophalen");
  EXPECT_EQ(elsewhere, "");
  Close();
  ShowStatus("Klaar");
  EXPECT_EQ(elsewhere, "Klaar");
  // The handler is cleared again because it is global and captures a local that goes out of scope
  // at the end of the test.
  StatusHandler = nullptr;
}

// Visits nothing: it only lets the test look at the window during a read.
class TLookDuringRead : public TtiVisitor {
public:
  const char* ClassName() const override { return "TLookDuringRead"; }
  // Returning false means the visitor visits nothing, so the read it stands in for changes no
  // data.
  bool AcceptVisitor() override { return false; }
};

TEST_F(PuntenFormTest, ReadingAGroupSaysWhatIsReadAndGivesTheStatusBack) {
  AddLeerling("Aerts", "3A", 1, groep);
  AddIngave("T1", 10, kOctober, vak);
  std::vector<std::string> seen;
  // Each time the point read runs, this factory records the window's status text at that moment,
  // then returns the visitor that does nothing.
  GTIOPFManager().VisitorManager().RegisterVisitor("ReadPuntList", [&seen] {
    if (TPuntenForm* window = PuntenForm()) seen.push_back(window->SBPuntenPanel1->text().toStdString());
    return std::unique_ptr<TtiVisitor>(std::make_unique<TLookDuringRead>());
  });
  Open();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "Groep \"" + groep->Omschrijving() + "\": punten inlezen");
  // After the reads the status panel shows the text it had before them.
  EXPECT_EQ(form->SBPuntenPanel1->text(), "") << "the status before the reads is shown again";
}

TEST_F(PuntenFormTest, TheWindowLetsGoOfTheGradebookBeforeItCloses) {
  FillGroep(groep, vak);
  Open();
  form->CloseNotilo();
  // Closing the gradebook in the window drops the current group and the grid mediator before the
  // window is freed.
  EXPECT_EQ(form->CurrentGroep(), nullptr);
  EXPECT_EQ(form->GridMediator(), nullptr);
  // The gradebook goes while the window still waits to be freed.
  SetGNotilo(nullptr);
  notilo = nullptr;
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(PuntenFormTest, ACurrentGroupFreedElsewhereLeavesTheWindow) {
  FillGroep(groep, vak);
  Open();
  ASSERT_EQ(form->CurrentGroep(), groep);
  // The group is removed from the gradebook behind the window's back; handling events lets the
  // window drop it.
  notilo->Groepen()->Remove(groep);
  groep = nullptr;
  QApplication::processEvents();
  EXPECT_EQ(form->CurrentGroep(), nullptr);
  EXPECT_EQ(form->Toetsen()->Count(), 0);
  EXPECT_EQ(form->TCVakken->count(), 0);
  EXPECT_EQ(form->LVGroepen->model()->rowCount(), 0);
  // Only the header row is left, and the repaint below draws the grid with no group.
  EXPECT_EQ(form->GPunten->RowCount(), 1);
  EXPECT_FALSE(Enabled(form->AAddVak));
  EXPECT_FALSE(Enabled(form->AFilterTrimester1));
  form->GPunten->viewport()->repaint();
  // A new group of the gradebook is not in the window's list until it is opened again.
  TGroep* nieuw = AddGroep("Nieuwe groep");
  FillGroep(nieuw, AddVak(nieuw, "Frans"));
  Close();
  Open();
  EXPECT_EQ(form->CurrentGroep(), nieuw);
}

TEST_F(PuntenFormTest, AGradebookWithoutGroupsShowsAnEmptyList) {
  // With no groups there is no current group, the grid has only the header row, and no subject can
  // be added.
  notilo->Groepen()->Clear();
  Open();
  EXPECT_EQ(form->LVGroepen->model()->rowCount(), 0);
  EXPECT_EQ(form->GPunten->RowCount(), 1);
  EXPECT_EQ(form->CurrentGroep(), nullptr);
  EXPECT_FALSE(Enabled(form->AAddVak));
}

}  // namespace
}  // namespace notilo::testing
