// The groups-and-pupils window working locally: what it shows, when its
// commands are enabled, groups added, renamed and deleted, the pupil dialog,
// the leave-group dialog, dragging a pupil onto a group, synchronisation and
// printing, and a gradebook that goes while the window is open.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "base/datetime.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "server/notiloload.h"
#include "tests/ui/groepen_fixture.h"
#include "tests/ui/layout_fixture.h"
#include "tests/ui/print_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/binding/listmediators.h"
#include "ui/common/actions.h"
#include "ui/common/dateedit.h"
#include "ui/common/guitools.h"
#include "ui/leerlingen/frmeditleerling.h"
#include "ui/leerlingen/frmleerlinguitgroep.h"
#include "ui/print/dmprint.h"
#include "ui/print/frmafdruk.h"
#include "ui/punten/frmpunten.h"

namespace notilo {
namespace {

using Strings = std::vector<std::string>;
using testing::GroepenTest;
using testing::LocalSaves;
using Tester = QAbstractItemModelTester;

// Fixture for the groups-and-pupils window on a local gradebook, with helpers that select a group
// or a member by its visible name and store sync credentials.
class GroepenWindowTest : public GroepenTest {
protected:
  // The base setup runs first, so the gradebook is built on top of it. Every test in this fixture
  // therefore starts local, with the groups 1B Frans, 2C leeg and 3A wiskunde.
  void SetUp() override {
    GroepenTest::SetUp();
    MakeLocalGradebook();
  }

  // Looks up the row whose first column shows the name and selects it. Flush() then processes the
  // pending work before the caller asserts on the member list or the command states.
  void SelectGroep(const std::string& naam) {
    SelectRow(*Form().LVGroepen(), RowOf(*Form().LVGroepen(), naam));
    Flush();
  }
  // Selects the member by surname in the member list.
  void SelectLid(const std::string& naam) {
    // Column 1 is the "Naam" column of the member list, per the header captions checked in the
    // first test.
    SelectRow(*Form().LVLeerlingen(), RowOf(*Form().LVLeerlingen(), naam, 1));
    Flush();
  }
  // Stores a website, user and password in the environment. The command-state test clears only the
  // password again after each case.
  void SaveCredentials() {
    GEnvironment()->SetSyncWebSite("http://127.0.0.1:1/");
    GEnvironment()->SetSyncUser("docent");
    GEnvironment()->SetSyncPassword("geheim");
  }
};

// Checks the window's captions, the group list's sort order and the member list's columns. It also
// checks how the member list follows the selected group and the configured pupil sort.
TEST_F(GroepenWindowTest, ShowsTheGroupsSortedAndTheMembersOfTheSelectedGroup) {
  TLeerlingForm& f = OpenForm();
  // A fatal model tester aborts the test as soon as either model breaks the item-model contract.
  // That includes the resets caused by the selections made later in the test.
  Tester groepen(f.LVGroepen()->model(), Tester::FailureReportingMode::Fatal);
  Tester leden(f.LVLeerlingen()->model(), Tester::FailureReportingMode::Fatal);

  EXPECT_EQ(f.objectName(), "LeerlingForm");
  EXPECT_EQ(f.windowTitle(), "[Klasboek] : Beheer groepen en leerlingen");
  // The groups are listed sorted by their description, not in the order the gradebook holds them.
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
  // The one column takes the list's width.
  EXPECT_EQ(f.LVGroepen()->columnWidth(0), f.LVGroepen()->viewport()->width());
  // On opening, the first group in the sorted list is already current, so its members show without
  // any click.
  EXPECT_EQ(f.CurrentGroep(), g1B);
  EXPECT_EQ(f.LLeerlingenInGroep()->text(), "Leerlingen in groep 1B Frans");
  EXPECT_EQ(Column(*f.LVLeerlingen(), 1), (Strings{"Janssens"}));

  const QAbstractItemModel* model = f.LVLeerlingen()->model();
  const Strings captions{"Voornaam", "Naam", "Klas", "Nr.", "Verberg", "In", "Uit"};
  const std::vector<int> widths{120, 120, 60, 40, 40, 80, 80};
  ASSERT_EQ(model->columnCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString().toStdString(), captions[static_cast<size_t>(i)]);
    // The designed width, wider where the caption or a text needs it.
    EXPECT_GE(f.LVLeerlingen()->columnWidth(i), ScaleX(widths[static_cast<size_t>(i)])) << i;
    // A column must be at least as wide as its designed width scaled to the screen, and at least
    // as wide as the header's own size hint.
    EXPECT_GE(f.LVLeerlingen()->columnWidth(i), f.LVLeerlingen()->header()->sectionSizeHint(i)) << i;
  }
  EXPECT_EQ(f.LHint()->text().toStdString(),
            "Sleep een leerling naar een groep om de leerling ook in die groep te plaatsen.\n"
            "Dubbelklik op de leerlingnaam om de eigenschappen van de leerling te wijzigen");
  EXPECT_EQ(f.BClose()->text(), "&Sluiten");
  EXPECT_EQ(f.SBPrint()->toolTip(), "Print een leerling lijstje");
  EXPECT_EQ(f.GRInsert()->toolTip(), "Nieuwe groep toevoegen");
  EXPECT_EQ(f.GREdit()->toolTip(), "Omschrijving van groep veranderen");
  EXPECT_EQ(f.GRDelete()->toolTip(), "Groep verwijderen");
  EXPECT_EQ(f.LLInsert()->toolTip(), "Toevoegen van een nieuwe leerling");
  EXPECT_EQ(f.LLEdit()->toolTip(), "Leerling bewerken");
  EXPECT_EQ(f.LLDelete()->toolTip(), "Verwijderen van een leerling");

  // The members come in the gradebook's pupil order, with their membership.
  SelectGroep("3A wiskunde");
  EXPECT_EQ(f.CurrentGroep(), g3A);
  EXPECT_EQ(f.LLeerlingenInGroep()->text(), "Leerlingen in groep 3A wiskunde");
  EXPECT_EQ(Column(*f.LVLeerlingen(), 1), (Strings{"Claes", "Dubois", "Peeters"}));
  const int row = RowOf(*f.LVLeerlingen(), "Dubois", 1);
  Strings cells;
  for (int c = 0; c < 7; ++c) cells.push_back(model->index(row, c).data().toString().toStdString());
  // Reading the cells: the class is "3A" and the number is "7". Hidden shows as "Nee", the start
  // date is printed day/month/year, and a membership without an end date leaves "Uit" empty.
  EXPECT_EQ(cells, (Strings{"\xC3\x89lodie", "Dubois", "3A", "7", "Nee", "01/09/2024", ""}));

  // After the sort setting changes, another group is selected and then 3A again, so the member
  // list is rebuilt under the new sort.
  notilo->Configuratie()->SetLeerlingSort(lsNummer);
  SelectGroep("2C leeg");
  SelectGroep("3A wiskunde");
  EXPECT_EQ(Column(*f.LVLeerlingen(), 1), (Strings{"Claes", "Dubois", "Peeters"}));
  // With sorting by number, setting one member's class number to 0 moves that member ahead of
  // numbers 7 and above. The group is then reselected so the list is rebuilt.
  peeters->Leden()->FindByGroep(g3A)->SetKlasNummer(0);
  SelectGroep("2C leeg");
  SelectGroep("3A wiskunde");
  EXPECT_EQ(Column(*f.LVLeerlingen(), 1), (Strings{"Peeters", "Claes", "Dubois"}));

  // Without a selection there is no current group and no member.
  SelectRow(*f.LVGroepen(), -1);
  EXPECT_EQ(f.CurrentGroep(), nullptr);
  EXPECT_EQ(f.LLeerlingenInGroep()->text(), "Selecteer een groep om leerlingen te tonen");
  EXPECT_EQ(f.LVLeerlingen()->model()->rowCount(), 0);
}

// Table test of the enabled state of nine actions and two sync buttons. The inputs are local or
// online mode, saved credentials, the selected group and the selected member.
TEST_F(GroepenWindowTest, CommandsAreEnabledByTheCurrentGroupTheMemberTheModeCredentialsAndProcessing) {
  // One case: the mode, whether credentials are saved, the group and member to select, and the
  // expected enabled flag of each action in the listed order.
  struct TCase {
    const char* Name;
    bool Remote;
    bool Credentials;
    const char* Groep;  // nullptr: no group selected
    const char* Lid;    // nullptr: no member selected
    // GRInsert, GREdit, GRDelete, AGroepSync, LLInsert, LLEdit, LLDelete, ALLSync, ALLPrint
    std::vector<bool> Enabled;
  };
  // Reading the table: GRDelete is on only for the empty 2C group, and LLEdit only with a member
  // selected. LLDelete is never on. AGroepSync and ALLSync are on only online. GRInsert and
  // LLInsert go off only online with credentials. ALLPrint is always on.
  const std::vector<TCase> cases{
      {"group with a member", false, false, "1B Frans", nullptr, {1, 1, 0, 0, 1, 0, 0, 0, 1}},
      {"member selected", false, false, "1B Frans", "Janssens", {1, 1, 0, 0, 1, 1, 0, 0, 1}},
      {"empty group", false, false, "2C leeg", nullptr, {1, 1, 1, 0, 1, 0, 0, 0, 1}},
      {"group with a subject", false, false, "3A wiskunde", "Peeters", {1, 1, 0, 0, 1, 1, 0, 0, 1}},
      {"no group", false, false, nullptr, nullptr, {1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"local with credentials saved", false, true, "2C leeg", nullptr, {1, 1, 1, 0, 1, 0, 0, 0, 1}},
      {"online without credentials", true, false, "2C leeg", nullptr, {1, 1, 1, 1, 1, 0, 0, 1, 1}},
      {"online with credentials", true, true, "2C leeg", nullptr, {0, 1, 1, 1, 0, 0, 0, 1, 1}},
      {"online, credentials and a member", true, true, "3A wiskunde", "Claes", {0, 1, 0, 1, 0, 1, 0, 1, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The mode and credentials are set before the form opens, so the new window is built under
    // them.
    GRemoteMode = c.Remote;
    // The sync buttons need both online mode and credentials. Online without credentials,
    // AGroepSync and ALLSync are enabled while these buttons stay off.
    const bool sync = c.Remote && c.Credentials;
    if (c.Credentials) SaveCredentials();
    TLeerlingForm& f = OpenForm();
    EXPECT_EQ(f.SBSynchronizeGroepen()->isEnabled(), sync);
    EXPECT_EQ(f.SBSynchronizeLeerlingen()->isEnabled(), sync);
    // No group in the case means row -1, which clears the selection opened with.
    SelectRow(*f.LVGroepen(), c.Groep != nullptr ? RowOf(*f.LVGroepen(), c.Groep) : -1);
    if (c.Lid != nullptr) SelectLid(c.Lid);
    Flush();
    const std::vector<QAction*> actions{f.GRInsert(), f.GREdit(),   f.GRDelete(), f.AGroepSync(), f.LLInsert(),
                                        f.LLEdit(),   f.LLDelete(), f.ALLSync(),  f.ALLPrint()};
    std::vector<bool> enabled;
    for (QAction* a : actions) enabled.push_back(a->isEnabled());
    EXPECT_EQ(enabled, c.Enabled);

    // The processing window disables every command, the synchronisation buttons too.
    StartProcessing("Bezig");
    Flush();
    // Every action is disabled during processing, whatever the case table says.
    for (QAction* a : actions) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(f.SBSynchronizeGroepen()->isEnabled());
    EXPECT_FALSE(f.SBSynchronizeLeerlingen()->isEnabled());
    // A command whose state went stale does not run.
    f.GRInsert()->trigger();
    // No prompt was recorded, so GRInsert's input box never appeared.
    EXPECT_TRUE(Asked().empty());
    // When processing ends, the states must return to exactly the case's values, and the sync
    // button to its own value.
    EndProcessing();
    Flush();
    enabled.clear();
    for (QAction* a : actions) enabled.push_back(a->isEnabled());
    EXPECT_EQ(enabled, c.Enabled);
    EXPECT_EQ(f.SBSynchronizeGroepen()->isEnabled(), sync);

    // The window is deleted through the tracked pointer so the next case opens a fresh one. The
    // password and mode are reset so they do not carry over into that case.
    delete form.data();
    GEnvironment()->SetSyncPassword("");
    GRemoteMode = false;
  }
}

// Adds a group through the input box, renames it by double click, and deletes an empty group
// together with a saved source. The saves recorded for each step are checked.
TEST_F(GroepenWindowTest, GroupsAreAddedRenamedAndDeletedWithTheirSources) {
  TLeerlingForm& f = OpenForm();
  Tester groepen(f.LVGroepen()->model(), Tester::FailureReportingMode::Fatal);
  Tester leden(f.LVLeerlingen()->model(), Tester::FailureReportingMode::Fatal);

  // The queued answer is consumed by the next prompt: OK, with "4D Latijn" as the typed text.
  Answer(mrOK, "4D Latijn");
  f.GRInsert()->trigger();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Kind, TPromptKind::Input);
  EXPECT_EQ(Asked()[0].Caption, "Nieuwe groep");
  EXPECT_EQ(Asked()[0].Text, "Geef de naam voor de nieuwe groep:");
  // The input box for a new group starts empty.
  EXPECT_EQ(Asked()[0].Value, "");
  EXPECT_EQ(LocalSaves(), (Strings{"Save TGroep posCreate"}));
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "2C leeg", "3A wiskunde", "4D Latijn"}));
  TGroep* nieuw = f.CurrentGroep();
  ASSERT_NE(nieuw, nullptr);
  EXPECT_EQ(nieuw->Omschrijving(), "4D Latijn");
  // The gradebook holds the new group at index 3, after the three existing ones. It is also
  // current and selected.
  EXPECT_EQ(notilo->Groepen()->IndexOf(nieuw), 3);
  EXPECT_EQ(f.SelectedGroep(), nieuw);

  // A rename re-sorts the list and keeps the group selected; a double click renames too.
  LocalSaves().clear();
  Answer(mrOK, "0A Grieks");
  // Row 3 is "4D Latijn", last in the sorted list.
  DoubleClickRow(*f.LVGroepen(), 3);
  ASSERT_EQ(Asked().size(), 2u);
  EXPECT_EQ(Asked()[1].Caption, "Bewerken groep");
  EXPECT_EQ(Asked()[1].Text, "Geef de nieuwe naam voor de groep:");
  // The rename box is prefilled with the current description.
  EXPECT_EQ(Asked()[1].Value, "4D Latijn");
  EXPECT_EQ(LocalSaves(), (Strings{"Save TGroep posUpdate"}));
  // "0A Grieks" sorts first, and the same group object stays selected and current after the
  // re-sort.
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"0A Grieks", "1B Frans", "2C leeg", "3A wiskunde"}));
  EXPECT_EQ(f.SelectedGroep(), nieuw);
  EXPECT_EQ(f.CurrentGroep(), nieuw);

  // An empty group goes with its sources.
  TBron* bron = g2C->Bronnen()->AddBron(false);
  bron->SetBronID(501);
  bron->SetObjectState(posClean);
  SelectGroep("2C leeg");
  Flush();
  ASSERT_TRUE(f.GRDelete()->isEnabled());
  LocalSaves().clear();
  f.GRDelete()->trigger();
  // The source is deleted before its group.
  EXPECT_EQ(LocalSaves(), (Strings{"Save TBron posDelete", "Save TGroep posDelete"}));
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"0A Grieks", "1B Frans", "3A wiskunde"}));
  EXPECT_EQ(notilo->Groepen()->Count(), 3);
  EXPECT_EQ(f.CurrentGroep(), nullptr);
  EXPECT_EQ(f.SelectedGroep(), nullptr);
  EXPECT_EQ(f.LLeerlingenInGroep()->text(), "Selecteer een groep om leerlingen te tonen");
}

TEST_F(GroepenWindowTest, AGroupNameThatIsEmptyIsRefused) {
  TLeerlingForm& f = OpenForm();
  // New: nothing typed, or blanks only.
  for (const char* typed : {"", "   "}) {
    Answer(mrOK, typed);
    Answer(mrOK);
    f.GRInsert()->trigger();
  }
  EXPECT_EQ(MessageTexts(), (Strings{"Omschrijving mag niet leeg zijn", "Omschrijving mag niet leeg zijn"}));
  // Both refused names leave the count at three groups.
  EXPECT_EQ(notilo->Groepen()->Count(), 3);
  // Renamed to blanks, and to a name longer than a group takes.
  Answer(mrOK, "  ");
  Answer(mrOK);
  f.GREdit()->trigger();
  // 101 characters is one more than the 100 the message allows.
  Answer(mrOK, std::string(101, 'x'));
  Answer(mrOK);
  f.GREdit()->trigger();
  EXPECT_EQ(MessageTexts().size(), 4u);
  EXPECT_EQ(MessageTexts().back(), "\"Omschrijving\" mag maximal 100 karakters bevatten.");
  EXPECT_EQ(g1B->Omschrijving(), "1B Frans");
  // A refused rename leaves the group unchanged and clean, and nothing is saved.
  EXPECT_EQ(g1B->ObjectState(), posClean);
  EXPECT_TRUE(LocalSaves().empty());
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
  // Cancelling the input box changes nothing either.
  Answer(mrCancel, "Anders");
  f.GREdit()->trigger();
  EXPECT_EQ(g1B->Omschrijving(), "1B Frans");
  EXPECT_EQ(MessageTexts().size(), 4u);
}

// Covers the pupil dialog's fields, Cancel undoing live edits, OK refused for an invalid pupil,
// and OK saving the membership before the pupil.
TEST_F(GroepenWindowTest, ThePupilDialogEditsThePupilAndItsMembership) {
  TLeerlingForm& f = OpenForm();
  SelectGroep("3A wiskunde");
  SelectLid("Dubois");
  TLid* lid = dubois->Leden()->FindByGroep(g3A);

  // Cancel: every change is undone, the class number too, and nothing waits to be saved.
  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    EXPECT_EQ(d.windowTitle(), "Leerling fiche");
    EXPECT_EQ(d.GBLid()->title(), "Lid van 3A wiskunde");
    EXPECT_EQ(d.LKlas()->text(), "3A");
    EXPECT_EQ(d.ENaam()->text(), "Dubois");
    EXPECT_EQ(d.EVoornaam()->text(), "\xC3\x89lodie");
    EXPECT_EQ(d.EKlasnummer()->value(), 7);
    EXPECT_EQ(d.EVan()->Date(), EncodeDate(2024, 9, 1));
    EXPECT_EQ(d.EGeslacht()->currentText(), "Man");
    EXPECT_TRUE(d.ENaam()->isEnabled());
    EXPECT_TRUE(d.EGeboortedatum()->isEnabled());
    // The hide checkbox exists in the dialog but is not shown here.
    EXPECT_FALSE(d.CBVerbergen()->isVisibleTo(&d));
    EXPECT_EQ(d.CBVerbergen()->text(), "Leerling n&iet tonen");
    d.ENaam()->selectAll();
    QTest::keyClicks(d.ENaam(), "Dubbel");
    d.EKlasnummer()->setValue(8);
    d.EGeslacht()->setCurrentIndex(1);
    // Edits are written to the pupil and membership as they are typed, so Cancel has to restore
    // the name, the sex and the class number itself.
    EXPECT_EQ(dubois->Naam(), "Dubbel");
    EXPECT_EQ(lid->KlasNummer(), 8);
    QTest::mouseClick(d.ButCancel(), Qt::LeftButton);
  });
  DoubleClickRow(*f.LVLeerlingen(), RowOf(*f.LVLeerlingen(), "Dubois", 1));
  // After Cancel the old values are back, both objects are clean and nothing was saved.
  EXPECT_EQ(dubois->Naam(), "Dubois");
  EXPECT_EQ(dubois->Geslacht(), man);
  EXPECT_EQ(lid->KlasNummer(), 7);
  EXPECT_EQ(lid->ObjectState(), posClean);
  EXPECT_EQ(dubois->ObjectState(), posClean);
  EXPECT_TRUE(LocalSaves().empty());

  // An invalid pupil is not saved and the dialog stays open.
  Answer(mrOK);
  bool stayedOpen = false;
  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    d.ENaam()->clear();
    QTest::mouseClick(d.ButOK(), Qt::LeftButton);
    // Whether the dialog is still visible is recorded just after OK is clicked. Cancel then closes
    // it.
    stayedOpen = d.isVisible();
    QTest::mouseClick(d.ButCancel(), Qt::LeftButton);
  });
  f.LLEdit()->trigger();
  EXPECT_TRUE(stayedOpen);
  // The message joins its reason to the heading with "\r\n".
  EXPECT_EQ(MessageTexts(), (Strings{"Kan de leerling niet bewaren:\r\nNaam mag niet leeg zijn"}));
  EXPECT_EQ(dubois->Naam(), "Dubois");
  EXPECT_TRUE(LocalSaves().empty());

  // OK saves the membership, then the pupil; the member list follows.
  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    d.ENaam()->selectAll();
    QTest::keyClicks(d.ENaam(), "Dubois-Smet");
    d.EKlasnummer()->setValue(9);
    QTest::mouseClick(d.ButOK(), Qt::LeftButton);
  });
  f.LLEdit()->trigger();
  // OK saves the membership before the pupil, and both as updates.
  EXPECT_EQ(LocalSaves(), (Strings{"Save TLid posUpdate", "Save TLeerling posUpdate"}));
  EXPECT_EQ(dubois->Naam(), "Dubois-Smet");
  EXPECT_EQ(lid->KlasNummer(), 9);
  // The member list shows the new surname without reselecting the group.
  EXPECT_NE(RowOf(*f.LVLeerlingen(), "Dubois-Smet", 1), -1);
}

// A pupil created from the current group joins it on OK. On Cancel, both the pupil and its
// membership are removed again.
TEST_F(GroepenWindowTest, ANewPupilJoinsTheCurrentGroupOrGoesAgainOnCancel) {
  TLeerlingForm& f = OpenForm();
  Tester leden(f.LVLeerlingen()->model(), Tester::FailureReportingMode::Fatal);
  SelectGroep("2C leeg");
  // The counts are taken before the dialog so that a cancelled pupil can be shown to leave nothing
  // behind.
  const int leerlingen = notilo->Leerlingen()->Count();
  const int lidmaatschappen = notilo->Leden()->Count();

  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    EXPECT_EQ(d.ENaam()->text(), "");
    EXPECT_EQ(d.GBLid()->title(), "Lid van 2C leeg");
    // A new membership has no start date, which reads as 0.
    EXPECT_EQ(d.EVan()->Date(), 0);
    QTest::keyClicks(d.ENaam(), "Maes");
    QTest::keyClicks(d.EVoornaam(), "Tom");
    QTest::mouseClick(d.ButCancel(), Qt::LeftButton);
  });
  f.LLInsert()->trigger();
  EXPECT_EQ(notilo->Leerlingen()->Count(), leerlingen);
  EXPECT_EQ(notilo->Leden()->Count(), lidmaatschappen);
  // After Cancel the empty group is still empty and its member list shows no rows.
  EXPECT_EQ(g2C->Leden()->Count(), 0);
  EXPECT_EQ(f.LVLeerlingen()->model()->rowCount(), 0);

  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    QTest::keyClicks(d.ENaam(), "Maes");
    QTest::keyClicks(d.EVoornaam(), "Tom");
    d.EKlasnummer()->setValue(4);
    QTest::mouseClick(d.ButOK(), Qt::LeftButton);
  });
  f.LLInsert()->trigger();
  // Both objects are created, the membership first.
  EXPECT_EQ(LocalSaves(), (Strings{"Save TLid posCreate", "Save TLeerling posCreate"}));
  EXPECT_EQ(notilo->Leerlingen()->Count(), leerlingen + 1);
  ASSERT_EQ(g2C->Leden()->Count(), 1);
  EXPECT_EQ(g2C->Leden()->GetItems(0)->Leerling()->Naam(), "Maes");
  EXPECT_EQ(Column(*f.LVLeerlingen(), 1), (Strings{"Maes"}));
  // Column 3 shows the class number typed in the dialog.
  EXPECT_EQ(Column(*f.LVLeerlingen(), 3), (Strings{"4"}));
}

// First the dialog on its own, then through the window: a date ends the membership, Cancel changes
// nothing, and the default choice deletes the membership.
TEST_F(GroepenWindowTest, TheLeaveGroupDialogEndsOrRemovesTheMembership) {
  {
    // The dialog is built on the stack inside this block and is destroyed when the block ends.
    TLeerlingUitGroepForm d;
    d.SetLeerling(dubois);
    d.SetGroep(g3A);
    EXPECT_EQ(d.windowTitle(), "Leerling uit groep");
    EXPECT_EQ(d.LLeerling()->text().toStdString(), "Leerling Dubois \xC3\x89lodie");
    EXPECT_EQ(d.LGroep()->text(), "Groep 3A wiskunde");
    // The default is full removal, with the date field disabled until "Stoppen op datum" is
    // chosen.
    EXPECT_TRUE(d.RBVolledig()->isChecked());
    EXPECT_EQ(d.RBVolledig()->text(), "Volledig uit groep verwijderen");
    EXPECT_EQ(d.RBOpDatum()->text(), "Stoppen op datum");
    EXPECT_FALSE(d.IsOpDatum());
    EXPECT_FALSE(d.EDatum()->isEnabled());
    // The date field defaults to today.
    EXPECT_EQ(d.GetDatum(), Today());
    d.RBOpDatum()->setChecked(true);
    EXPECT_TRUE(d.EDatum()->isEnabled());
    EXPECT_TRUE(d.IsOpDatum());
    d.RBVolledig()->setChecked(true);
    EXPECT_FALSE(d.EDatum()->isEnabled());
  }

  TLeerlingForm& f = OpenForm();
  Tester leden(f.LVLeerlingen()->model(), Tester::FailureReportingMode::Fatal);
  SelectGroep("3A wiskunde");
  SelectLid("Dubois");
  // No command runs it.
  EXPECT_FALSE(f.LLDelete()->isEnabled());
  f.LLDelete()->trigger();
  EXPECT_TRUE(LocalSaves().empty());

  TLid* lid = dubois->Leden()->FindByGroep(g3A);
  WhenModal<TLeerlingUitGroepForm>([&](TLeerlingUitGroepForm& d) {
    d.RBOpDatum()->setChecked(true);
    d.EDatum()->SetDate(EncodeDate(2025, 1, 31));
    QTest::mouseClick(d.BOK(), Qt::LeftButton);
  });
  f.LLDeleteExecute();
  // With a date, the membership stays and gets that date as its end, saved as an update.
  EXPECT_EQ(lid->Tot(), EncodeDate(2025, 1, 31));
  EXPECT_EQ(LocalSaves(), (Strings{"Save TLid posUpdate"}));
  // Column 6 is "Uit", now showing the end date.
  EXPECT_EQ(f.LVLeerlingen()->model()->index(RowOf(*f.LVLeerlingen(), "Dubois", 1), 6).data().toString(),
            "31/01/2025");

  LocalSaves().clear();
  WhenModal<TLeerlingUitGroepForm>([&](TLeerlingUitGroepForm& d) { QTest::mouseClick(d.BCancel(), Qt::LeftButton); });
  f.LLDeleteExecute();
  EXPECT_TRUE(LocalSaves().empty());

  const int lidmaatschappen = notilo->Leden()->Count();
  // OK with the default choice deletes the membership entirely. The group is left with two members
  // and the pupil with none.
  WhenModal<TLeerlingUitGroepForm>([&](TLeerlingUitGroepForm& d) { QTest::mouseClick(d.BOK(), Qt::LeftButton); });
  f.LLDeleteExecute();
  EXPECT_EQ(LocalSaves(), (Strings{"Save TLid posDelete"}));
  EXPECT_EQ(Column(*f.LVLeerlingen(), 1), (Strings{"Claes", "Peeters"}));
  EXPECT_EQ(notilo->Leden()->Count(), lidmaatschappen - 1);
  EXPECT_EQ(g3A->Leden()->Count(), 2);
  EXPECT_EQ(dubois->Leden()->Count(), 0);
}

// Covers when a drag starts from the member list, which drops the group list accepts, what a drop
// creates, and a drag whose pupil is removed mid-drag.
TEST_F(GroepenWindowTest, APupilDraggedOntoAGroupBecomesAMemberThere) {
  TLeerlingForm& f = OpenForm();
  SelectGroep("3A wiskunde");
  QTreeView& leerlingen = *f.LVLeerlingen();
  QTreeView& groepen = *f.LVGroepen();
  // The centre of a member's row, used as the press position for the drag.
  const QPoint peetersRow = RowCenter(leerlingen, RowOf(leerlingen, "Peeters", 1));

  // Only with a member selected, and only from a member.
  EXPECT_EQ(f.CreateLeerlingDragObject(peetersRow), nullptr);
  SelectLid("Peeters");
  // A press below the last row starts no drag, even with a member selected.
  EXPECT_EQ(f.CreateLeerlingDragObject(QPoint(5, leerlingen.viewport()->height() - 2)), nullptr);
  std::unique_ptr<TLeerlingDragObject> drag = f.CreateLeerlingDragObject(peetersRow);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->Leerling(), peeters);

  // A drag event with the drop flag false: it only asks whether the group list would accept the
  // data at that point.
  auto accepts = [&](const QMimeData* data, const QPoint& at) {
    return SendDrag(*groepen.viewport(), data, at, false);
  };
  const QPoint on1B = RowCenter(groepen, RowOf(groepen, "1B Frans"));
  const QPoint on3A = RowCenter(groepen, RowOf(groepen, "3A wiskunde"));
  const QPoint nowhere(5, groepen.viewport()->height() - 2);
  EXPECT_TRUE(accepts(drag.get(), on1B));
  // The pupil is already in 3A, so 3A refuses the drag. So does empty space, and so does plain
  // text data.
  EXPECT_FALSE(accepts(drag.get(), on3A));
  EXPECT_FALSE(accepts(drag.get(), nowhere));
  QMimeData text;
  text.setText("Peeters");
  EXPECT_FALSE(accepts(&text, on1B));

  // Dropped where it is already a member: nothing.
  EXPECT_FALSE(SendDrag(*groepen.viewport(), drag.get(), on3A, true));
  EXPECT_TRUE(LocalSaves().empty());

  EXPECT_TRUE(SendDrag(*groepen.viewport(), drag.get(), on1B, true));
  TLid* lid = peeters->Leden()->FindByGroep(g1B);
  ASSERT_NE(lid, nullptr);
  // A membership made by dropping has no start date and is saved as a create.
  EXPECT_EQ(lid->Van(), 0);
  EXPECT_EQ(LocalSaves(), (Strings{"Save TLid posCreate"}));
  EXPECT_EQ(g1B->Leden()->FindByLeerling(peeters), lid);
  // Now that the pupil is in 1B, 1B refuses the same drag.
  EXPECT_FALSE(accepts(drag.get(), on1B));

  // A pupil that goes while it is dragged is dropped nowhere.
  std::unique_ptr<TLeerlingDragObject> gone = f.CreateLeerlingDragObject(peetersRow);
  ASSERT_NE(gone, nullptr);
  notilo->Leerlingen()->Remove(peeters);
  EXPECT_EQ(gone->Leerling(), nullptr);
  EXPECT_FALSE(accepts(gone.get(), RowCenter(groepen, RowOf(groepen, "2C leeg"))));
}

// Saved website credentials do not lock a local gradebook: groups and pupils
// are added by hand, and synchronising is off, or told in Dutch.
TEST_F(GroepenWindowTest, LocallyGroupsAndPupilsAreAddedByHandWhateverCredentialsAreSaved) {
  SaveCredentials();
  TLeerlingForm& f = OpenForm();
  // Posted and pending events are processed before the command states are read.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.GRInsert()->isEnabled());
  EXPECT_TRUE(f.LLInsert()->isEnabled());
  EXPECT_FALSE(f.AGroepSync()->isEnabled());
  EXPECT_FALSE(f.ALLSync()->isEnabled());
  EXPECT_FALSE(f.SBSynchronizeGroepen()->isEnabled());
  EXPECT_FALSE(f.SBSynchronizeLeerlingen()->isEnabled());
  Answer(mrOK);
  // Synchronize(false) in local mode only shows the sSyncOnlyOnline message, which the queued OK
  // answers. The group list is unchanged.
  f.Synchronize(false);
  EXPECT_EQ(MessageTexts(), (Strings{sSyncOnlyOnline}));
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
}

// Printing goes through injected handlers. One records each print window shown and clicks print on
// the print form. The other directs the printer to a PDF file, whose text is then searched.
TEST_F(GroepenWindowTest, PrintingPrintsTheSelectedGroupsMembers) {
  GEnvironment()->SetFormsDir(testing::BuildFormsFolder());
  QTemporaryDir temp;
  const std::string pdf = temp.filePath("groep.pdf").toStdString();
  std::vector<std::string> shown;
  // The previous handler is kept and put back at the end, so later tests see the old behaviour.
  TShowPrintWindow previous = SetShowPrintWindow([&](QWidget& window) {
    shown.push_back(WindowClassName(&window));
    if (auto* afdruk = dynamic_cast<TAfdrukForm*>(&window)) QTest::mouseClick(afdruk->PrintBtn(), Qt::LeftButton);
  });
  SetAskPrinter([&](QPrinter& printer, QWidget*, int) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  TLeerlingForm& f = OpenForm();

  // With no group selected, the print button only shows a message and opens no window.
  SelectRow(*f.LVGroepen(), -1);
  Answer(mrOK);
  QTest::mouseClick(f.SBPrint(), Qt::LeftButton);
  EXPECT_EQ(MessageTexts(), (Strings{"Gelieve eerst een groep leerlingen te selecteren."}));
  EXPECT_TRUE(shown.empty());

  SelectGroep("3A wiskunde");
  QTest::mouseClick(f.SBPrint(), Qt::LeftButton);
  EXPECT_EQ(shown, (Strings{"TAfdrukForm"}));
  const std::string text = testing::PdfText(pdf);
  for (const char* naam : {"3A wiskunde", "Peeters", "Dubois", "Claes"})
    EXPECT_NE(text.find(naam), std::string::npos) << naam << "\n" << text;
  // A pupil only in 1B Frans must not appear in the printout of 3A.
  EXPECT_EQ(text.find("Janssens"), std::string::npos);

  // Shift and Ctrl held open the designer once; the next press prints again.
  QTest::mouseClick(f.SBPrint(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
  // The designer flag is already cleared after the modified click. The log shows the designer
  // opened on that click, and the next plain press opened the print form again.
  EXPECT_FALSE(f.DesignNextPrint());
  QTest::mouseClick(f.SBPrint(), Qt::LeftButton);
  EXPECT_EQ(shown, (Strings{"TAfdrukForm", "TReportDesigner", "TAfdrukForm"}));
  QTest::mouseClick(f.SBPrint(), Qt::LeftButton, Qt::ShiftModifier);
  // Shift alone prints normally.
  EXPECT_EQ(shown.back(), "TAfdrukForm");

  SetShowPrintWindow(std::move(previous));
  SetAskPrinter({});
}

// Groups removed from the gradebook leave the open window, the whole gradebook can go under it,
// and closing the window deletes it.
TEST_F(GroepenWindowTest, TheWindowLetsGoOfGroupsThatGoAndFreesItselfWhenClosed) {
  TLeerlingForm& f = OpenForm();
  Tester groepen(f.LVGroepen()->model(), Tester::FailureReportingMode::Fatal);
  Tester leden(f.LVLeerlingen()->model(), Tester::FailureReportingMode::Fatal);
  SelectGroep("3A wiskunde");

  // A group freed elsewhere leaves the list; the current one leaves the members too.
  notilo->Groepen()->Remove(g2C);
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "3A wiskunde"}));
  EXPECT_EQ(f.CurrentGroep(), g3A);
  // Removing the current group empties the member list and restores the "select a group" label.
  notilo->Groepen()->Remove(g3A);
  EXPECT_EQ(f.CurrentGroep(), nullptr);
  EXPECT_EQ(f.LVLeerlingen()->model()->rowCount(), 0);
  EXPECT_EQ(f.LLeerlingenInGroep()->text(), "Selecteer een groep om leerlingen te tonen");
  Flush();
  EXPECT_FALSE(f.GREdit()->isEnabled());

  // The gradebook closes under the window.
  SelectGroep("1B Frans");
  // The global gradebook and the fixture's own pointer are both cleared. The group list empties,
  // and after Flush even GRInsert is disabled.
  SetGNotilo(nullptr);
  notilo = nullptr;
  EXPECT_EQ(f.LVGroepen()->model()->rowCount(), 0);
  EXPECT_EQ(f.CurrentGroep(), nullptr);
  Flush();
  EXPECT_FALSE(f.GRInsert()->isEnabled());

  QTest::mouseClick(f.BClose(), Qt::LeftButton);
  // Processing the deferred deletes lets a deleteLater from closing take effect. The tracked
  // pointer then being null shows the window freed itself.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(GroepenWindowTest, FirstOpensShowingEveryColumnWithoutScrollingSideways) {
  // A fresh window at its first size must not clip any of its controls.
  form = new TLeerlingForm();
  testing::ShowAtFirstSize(*form);
  EXPECT_EQ(testing::ClippedControls(*form), Strings{});
}

}  // namespace
}  // namespace notilo

namespace notilo {
namespace {

// An ID as text, whether the service keeps it as a number or as text.
std::string GroepIDText(const TJSONData& value) {
  // A string is returned as its contents, while any other value is serialised. A number 42 gives
  // "42", which lets both forms be compared with a text OID.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// A group whose delete failed on the server stays, marked, and takes nothing
// new: no pupil, no rename, no dropped member here, no subject in the points
// window. It goes when the teacher deletes it again or at the save of the
// whole gradebook, and the server then holds nothing of it.
class GroepAwaitingDeletionTest : public GroepenTest {
protected:
  // Each test here runs on a remote gradebook, whose REST requests are logged.
  void SetUp() override {
    GroepenTest::SetUp();
    MakeRemoteGradebook();
  }
  // Keeps the logged requests that do not start with "GET ": rfind with position 0 is a prefix
  // test. Only the writes remain.
  Strings Writes() {
    Strings writes;
    for (const std::string& r : RESTRequests())
      if (r.rfind("GET ", 0) != 0) writes.push_back(r);
    return writes;
  }
  // The group descriptions the server holds, sorted so the comparison does not depend on row
  // order.
  Strings ServerGroepen() {
    Strings names;
    for (const auto& row : ServerRows("notilogroep")) names.push_back(row.at("Omschrijving").get<std::string>());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(GroepAwaitingDeletionTest, AGroupWhoseDeleteFailedTakesNothingNewAndGoesWhenDeletedAgainOrSaved) {
  // The sentence every refusal and the failed-delete message end with.
  const std::string later =
      "Ze wordt verwijderd wanneer u ze opnieuw verwijdert, of bij het sluiten van het notiloje met \"Opnieuw "
      "bewaren\".";
  // Two passes. The first ends with a second delete; the second deletes the window and builds a
  // new remote gradebook, so it starts from an undamaged 2C leeg, then ends with a whole save.
  for (const bool again : {true, false}) {
    SCOPED_TRACE(again ? "deleted again" : "saved");
    if (!again) {
      delete form.data();
      SetGNotilo(nullptr);
      MakeRemoteGradebook();
    }
    TLeerlingForm& f = OpenForm();
    SelectRow(*f.LVGroepen(), RowOf(*f.LVGroepen(), "2C leeg"));
    Flush();
    ASSERT_EQ(f.CurrentGroep(), g2C);
    ASSERT_TRUE(f.GRDelete()->isEnabled());
    // The group's ID as text, used to find its DELETE request and any server rows that still refer
    // to it.
    const std::string id = g2C->OID().AsString();
    // The prompt and request logs are cleared so that only this delete's traffic is compared.
    prompts_->Asked.clear();
    standIn->ClearRequests();
    // Its subjects and sources are read first; the delete itself fails.
    testing::SetStandInFaults(*standIn, "500@3");
    Answer(mrOK);
    f.GRDelete()->trigger();
    testing::SetStandInFaults(*standIn, "");
    EXPECT_EQ(RESTRequests(), (Strings{"GET notilovak", "GET notilobron", "DELETE notilogroep/" + id}));
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    // The error message names the group, adds the retry sentence and lists what was not saved.
    EXPECT_EQ(Asked()[0].Text, "De groep \"2C leeg\" kon niet verwijderd worden.\r\n" + later +
                                    "\n\nNiet bewaard:\nGroep 2C leeg");
    // The group stays in the gradebook, marked for deletion, and remains current.
    ASSERT_EQ(g2C->ObjectState(), posDelete);
    EXPECT_EQ(f.CurrentGroep(), g2C);

    // The teacher goes on with it: a new pupil, a new name, a pupil dragged onto it.
    const std::string refused =
        "De groep \"2C leeg\" wordt verwijderd: er kan niets meer aan toegevoegd of gewijzigd worden.\r\n" + later;
    prompts_->Asked.clear();
    standIn->ClearRequests();
    Flush();
    Answer(mrOK);
    // LLInsert and GREdit each raise the refusal message, answered by a queued OK. The group keeps
    // its name and gets no member.
    f.LLInsert()->trigger();
    Answer(mrOK);
    f.GREdit()->trigger();
    EXPECT_EQ(MessageTexts(), (Strings{refused, refused}));
    EXPECT_EQ(g2C->Omschrijving(), "2C leeg");
    EXPECT_EQ(g2C->Leden()->Count(), 0);
    // 3A is selected so that a pupil can be dragged from its member list onto 2C.
    SelectRow(*f.LVGroepen(), RowOf(*f.LVGroepen(), "3A wiskunde"));
    Flush();
    SelectRow(*f.LVLeerlingen(), RowOf(*f.LVLeerlingen(), "Peeters", 1));
    Flush();
    std::unique_ptr<TLeerlingDragObject> drag =
        f.CreateLeerlingDragObject(RowCenter(*f.LVLeerlingen(), RowOf(*f.LVLeerlingen(), "Peeters", 1)));
    ASSERT_NE(drag, nullptr);
    const QPoint on2C = RowCenter(*f.LVGroepen(), RowOf(*f.LVGroepen(), "2C leeg"));
    // The drop on the marked group is refused and creates no membership.
    EXPECT_FALSE(SendDrag(*f.LVGroepen()->viewport(), drag.get(), on2C, true));
    EXPECT_EQ(peeters->Leden()->FindByGroep(g2C), nullptr);

    // Nor does the points window give it a subject.
    {
      QPointer<TPuntenForm> punten = new TPuntenForm();
      // Each queued No answers the question the points window may ask about a group without a
      // subject sheet.
      Answer(mrNo);  // "1B Frans", shown first, has no subject sheet either
      punten->show();
      Flush();
      Answer(mrNo);  // should "2C leeg" be asked for a first subject sheet: none now
      punten->SelectGroep(g2C);
      Flush();
      ASSERT_EQ(punten->CurrentGroep(), g2C);
      // Leftover answers are dropped so the next OK answers the refusal raised by AAddVak.
      prompts_->Answers.clear();
      Answer(mrOK);
      // The add-subject action is enabled for the marked group, yet triggering it adds no subject
      // and shows the refusal.
      ASSERT_TRUE(punten->AAddVak->isEnabled());
      punten->AAddVak->trigger();
      Flush();
      EXPECT_EQ(g2C->Vakken()->Count(), 0);
      EXPECT_EQ(MessageTexts().back(), refused);
      punten->CloseNotilo();
      delete punten.data();
    }
    // None of the refused steps sent a write to the server. The streamed first write is evaluated
    // only when the check fails.
    EXPECT_TRUE(Writes().empty()) << Writes()[0];

    prompts_->Asked.clear();
    standIn->ClearRequests();
    if (again) {
      SelectRow(*f.LVGroepen(), RowOf(*f.LVGroepen(), "2C leeg"));
      Flush();
      f.GRDelete()->trigger();
      // The second delete raises no prompt and removes the group from the list. Asked()[0] is read
      // only if the check fails.
      EXPECT_TRUE(Asked().empty()) << Asked()[0].Text;
      EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "3A wiskunde"}));
    } else {
      // The gradebook's save must send the pending group delete.
      SaveNotiloData();
    }
    const Strings writes = Writes();
    // Either way the DELETE for the group's ID was sent, and the server keeps only the other two
    // groups.
    EXPECT_NE(std::find(writes.begin(), writes.end(), "DELETE notilogroep/" + id), writes.end());
    EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "3A wiskunde"}));
    // No subject or membership row on the server still refers to the deleted group's ID, whether
    // the row stores it as a number or as text.
    for (const char* resource : {"notilovak", "NotiloLid"})
      for (const auto& row : ServerRows(resource)) EXPECT_NE(GroepIDText(row.at("GroepID")), id) << resource;
  }
}

}  // namespace
}  // namespace notilo
