// The entered-test dialog and its new-maximum dialog: captions, what the
// controls show and allow, validation, saving, the memento on cancel, and
// what a new maximum does to the points of the column.
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "base/datetime.h"
#include "base/format.h"
#include "core/mdlunsaved.h"
#include "tests/ui/coldlg_fixture.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/dateedit.h"
#include "ui/common/storedinpart.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/saveseries.h"

namespace notilo {
namespace {

using testing::ColDlgTest;
using testing::OnModal;

// Gives -1 for an empty point and the value otherwise, so that one comparison covers both an
// emptied and a kept point.
double Waarde(TBasePunt* punt) { return punt->IsEmpty() ? -1 : punt->GetValue()->GetAsFloat().ToDouble(); }

// Reads every item text of the combo box in its current order.
std::vector<std::string> ComboItems(const QComboBox& combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
  return items;
}

// Answers the new-maximum dialog with a maximum and a choice.
void KiesNieuwMaximum(double maximum, int choice) {
  // Only registers the answers; the click that opens the new-maximum dialog must come afterwards.
  // Choice 0 keeps the points, 1 rescales them and 2 clears them, in the order of the captions
  // checked further down.
  OnModal<TNieuwMaximumForm>([maximum, choice](TNieuwMaximumForm& dialog) {
    dialog.ENieuwMax()->setValue(maximum);
    dialog.Choices()->button(choice)->click();
    dialog.BOK()->click();
  });
}

// The tests fill the column through MetPunten or AddIngave, and the fields point into what the
// fixture built.
class IngaveToetsTest : public ColDlgTest {
protected:
  // A column T1 (maximum 10) with the points 8 and 9 and a pupil without a value.
  void MetPunten(const std::string& code = "T1") {
    toets = AddIngave(code, 10);
    TLeerling* an = AddLeerling("An");
    TLeerling* bert = AddLeerling("Bert");
    TLeerling* cas = AddLeerling("Cas");
    acht = SetPunt(an, toets, 8);
    negen = SetPunt(bert, toets, 9);
    // A value of -1 gives an empty point; it only carries an absence code.
    leeg = SetPunt(cas, toets, -1);
    leeg->SetAfwezigheidsCode("ZK");
    // Made clean again, so the absence code does not count as a pending change of this point.
    leeg->SetObjectState(posClean);
  }

  TIngaveToets* toets = nullptr;
  TBasePunt* acht = nullptr;
  TBasePunt* negen = nullptr;
  TBasePunt* leeg = nullptr;
};

TEST_F(IngaveToetsTest, ShowsTheColumnWithTheCaptionOfANewOrAnExistingColumn) {
  toets = AddIngave("T1", 20);
  toets->SetCompetenties("Breuken");
  toets->SetObjectState(posClean);
  TIngaveToetsForm form;
  form.SetToets(toets);
  EXPECT_EQ(form.windowTitle().toStdString(), "Beoordeling \"T1\" bewerken");
  EXPECT_EQ(form.ECode()->text().toStdString(), "T1");
  EXPECT_EQ(form.EOmschrijving()->text().toStdString(), "Toets T1");
  EXPECT_EQ(form.DEDatum()->Date(), EncodeDate(2024, 10, 1));
  EXPECT_EQ(form.SEMaximum()->value(), 20);
  EXPECT_EQ(form.SEMaximum()->maximum(), 900);
  // 10 is half of the maximum 20, as 40 gives 20 and 10 gives 5 in the tests below.
  EXPECT_EQ(form.SEGewenst()->value(), 10);
  // isVisibleTo is used because the form itself is never shown.
  EXPECT_FALSE(form.SEGewenst()->isVisibleTo(&form));
  EXPECT_EQ(form.MCompetenties()->toPlainText().toStdString(), "Breuken");
  EXPECT_EQ(ComboItems(*form.CBSoortQuotering()), (std::vector<std::string>{"(geen)", "Getal", "Letter"}));
  // Index 1 is Getal, the numeric marking of this column.
  EXPECT_EQ(form.CBSoortQuotering()->currentIndex(), 1);
  // The evaluation types by description, whatever their order in the gradebook.
  EXPECT_EQ(ComboItems(*form.CBToets()), (std::vector<std::string>{"taak", "Toets", "Totaal"}));
  EXPECT_EQ(form.CBToets()->currentText().toStdString(), "Toets");

  auto nieuw = std::make_unique<TIngaveToets>();
  nieuw->InitNew();
  TIngaveToetsForm nieuwForm;
  nieuwForm.SetToets(nieuw.get());
  EXPECT_EQ(nieuwForm.windowTitle().toStdString(), "Nieuwe beoordeling");
  // A new column has no evaluation type yet, so nothing is selected.
  EXPECT_EQ(nieuwForm.CBToets()->currentIndex(), -1);
}

TEST_F(IngaveToetsTest, KindOfMarkingAndMaximumAreLockedOnceTheColumnHasPoints) {
  struct Case {
    const char* name;
    TValueType type;
    bool punten;
    bool soortEnabled, maximumEnabled, wijzigenEnabled;
  };
  // A letter column keeps the maximum and its button disabled whether or not it has points; the
  // kind of marking is locked as soon as there is a point.
  const Case cases[] = {
      {"numeric without points", vtNumerical, false, true, true, true},
      {"numeric with points", vtNumerical, true, false, false, true},
      {"letters without points", vtCharacter, false, true, false, false},
      {"letters with points", vtCharacter, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case, taken by pointer difference, gives every column its own code K0 to
    // K3.
    TIngaveToets* t = AddIngave(std::string("K") + std::to_string(&c - cases), 10, nullptr, c.type);
    if (c.punten) {
      // A point that holds only an absence code still counts as a point of the column.
      TBasePunt* punt = SetPunt(AddLeerling("Leerling"), t, -1);
      punt->SetAfwezigheidsCode("ZK");
    }
    TIngaveToetsForm form;
    form.SetToets(t);
    EXPECT_EQ(form.CBSoortQuotering()->isEnabled(), c.soortEnabled);
    EXPECT_EQ(form.SEMaximum()->isEnabled(), c.maximumEnabled);
    EXPECT_EQ(form.BMaxWijzigen()->isEnabled(), c.wijzigenEnabled);
  }
}

TEST_F(IngaveToetsTest, ChoosingNumericMarkingUnlocksTheMaximumOfAColumnWithoutPoints) {
  toets = AddIngave("T1", 10, nullptr, vtCharacter);
  TIngaveToetsForm form;
  form.SetToets(toets);
  ASSERT_FALSE(form.SEMaximum()->isEnabled());
  // Choosing Getal writes the numeric type to the column at once, which is what unlocks the two
  // controls.
  form.CBSoortQuotering()->setCurrentIndex(1);
  EXPECT_EQ(toets->ValueType(), vtNumerical);
  EXPECT_TRUE(form.SEMaximum()->isEnabled());
  EXPECT_TRUE(form.BMaxWijzigen()->isEnabled());
}

TEST_F(IngaveToetsTest, OKSavesTheEditedColumn) {
  toets = AddIngave("T1", 10);
  TIngaveToetsForm form;
  form.SetToets(toets);
  form.EOmschrijving()->setText("Breuken");
  // Index 0 is taak, the first item of the combo box sorted by description.
  form.CBToets()->setCurrentIndex(0);
  // Still in the spin edit, which writes back only on leaving it.
  form.SEMaximum()->setValue(40);
  form.BOK()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.Changed());
  EXPECT_EQ(toets->Omschrijving(), "Breuken");
  // The spin edit writes back on leaving; OK takes it all the same.
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(40));
  // The wished score follows the new maximum: half of 40.
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(20));
  EXPECT_EQ(toets->TypeBeoordeling(), taakType);
  EXPECT_EQ(Saved("SaveToets"), (std::vector<const TtiObject*>{toets}));
  // Saving leaves the column clean.
  EXPECT_EQ(toets->ObjectState(), posClean);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(IngaveToetsTest, AnInvalidColumnShowsItsErrorsOnePerLineAndStaysOpen) {
  auto nieuw = std::make_unique<TIngaveToets>();
  nieuw->InitNew();
  nieuw->SetGroep(groep);
  nieuw->SetVak(vak);
  nieuw->SetValueType(vtNumerical);
  TIngaveToetsForm form;
  form.SetToets(nieuw.get());
  // The space in the code gives the first error line and the missing evaluation type gives the
  // second.
  form.ECode()->setText("T 1");
  form.EOmschrijving()->setText("Breuken");
  Answer(mrOK);
  form.BOK()->click();
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "Code mag geen spatie bevatten\nType beoordeling is verplicht");
  EXPECT_NE(form.result(), QDialog::Accepted);
  // Changed stays false when OK refused to save.
  EXPECT_FALSE(form.Changed());
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(IngaveToetsTest, CancelRestoresEveryPropertyAndLeavesThePoints) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  form.ECode()->setText("X9");
  form.EOmschrijving()->setText("Anders");
  form.MCompetenties()->setPlainText("Iets");
  // Choosing maximum 20 and clearing the points, so that Cancel must undo a new maximum as well.
  KiesNieuwMaximum(20, 2);
  form.BMaxWijzigen()->click();
  // The new maximum is on the column as soon as the dialog closes, before OK or Cancel.
  ASSERT_EQ(toets->Maximum(), TFixed::FromInt(20));
  form.BCancel()->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(toets->Code(), "T1");
  EXPECT_EQ(toets->Omschrijving(), "Toets T1");
  EXPECT_EQ(toets->Competenties(), "");
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(10));
  // The wished score is back at 5, half of the restored maximum 10.
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(5));
  // A choice acts only on OK.
  EXPECT_EQ(Waarde(acht), 8);
  EXPECT_EQ(Waarde(negen), 9);
  EXPECT_TRUE(Saved("SaveToets").empty());
  EXPECT_TRUE(Saved("SavePunt").empty());
}

TEST_F(IngaveToetsTest, EscapeInTheShownDialogCancelsAndRestores) {
  toets = AddIngave("T1", 10);
  OnModal<TIngaveToetsForm>([](TIngaveToetsForm& form) {
    form.EOmschrijving()->setText("Anders");
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  // Escape counts as Cancel: the routine returns false and the description is restored.
  EXPECT_FALSE(EditIngaveToets(toets));
  EXPECT_EQ(toets->Omschrijving(), "Toets T1");
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(IngaveToetsTest, TheShowRoutineAnswersWhetherOKSavedTheColumn) {
  toets = AddIngave("T1", 10);
  OnModal<TIngaveToetsForm>([](TIngaveToetsForm& form) {
    form.ECode()->setText("T2");
    form.BOK()->click();
  });
  EXPECT_TRUE(EditIngaveToets(toets));
  EXPECT_EQ(toets->Code(), "T2");
  // The routine saved the column before returning true.
  EXPECT_TRUE(WasSaved("SaveToets", toets));
}

TEST_F(IngaveToetsTest, ANewColumnKeepsItsDateAndTimeUnlessAnotherDayIsTyped) {
  auto nieuw = std::make_unique<TIngaveToets>();
  nieuw->InitNew();
  nieuw->SetGroep(groep);
  nieuw->SetVak(vak);
  const TDateTime now = EncodeDateTime(2024, 11, 4, 10, 35, 0);
  // The time of day 10:35 is part of the date, so the test can see whether it survives.
  nieuw->SetDatum(now);
  nieuw->SetValueType(vtNumerical);
  nieuw->SetTypeBeoordeling(toetsType);
  {
    TIngaveToetsForm form;
    form.SetToets(nieuw.get());
    form.ECode()->setText("N1");
    form.EOmschrijving()->setText("Nieuw");
    form.BOK()->click();
    ASSERT_TRUE(form.Changed());
  }
  // The day was not changed, so the date keeps its time and is not cut to midnight.
  EXPECT_EQ(nieuw->Datum(), now);

  // The second round gives the column another code before the form is opened again.
  nieuw->SetCode("N2");
  TIngaveToetsForm form;
  form.SetToets(nieuw.get());
  form.DEDatum()->SetDate(EncodeDate(2024, 11, 5));
  form.BOK()->click();
  // A typed day replaces the whole value, so the 10:35 time is gone.
  EXPECT_EQ(nieuw->Datum(), EncodeDate(2024, 11, 5));
}

// ---------------------------------------------------------------- new maximum

TEST_F(IngaveToetsTest, RescalingThePointsSavesThemAtOnceBeforeTheColumn) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  KiesNieuwMaximum(20, 1);
  form.BMaxWijzigen()->click();
  EXPECT_TRUE(form.MaximumChanged());
  EXPECT_EQ(form.SEMaximum()->value(), 20);
  // Rescaling only changes the points in memory; nothing is saved before OK.
  EXPECT_TRUE(Saved("SavePunt").empty());
  form.BOK()->click();
  ASSERT_TRUE(form.Changed());
  // Each point is scaled by new over old maximum: 8*20/10 = 16 and 9*20/10 = 18; the empty point
  // stays empty.
  EXPECT_EQ(Waarde(acht), 16);
  EXPECT_EQ(Waarde(negen), 18);
  EXPECT_EQ(Waarde(leeg), -1);
  // Only the two points with a value are saved, in the order of their pupils.
  EXPECT_EQ(Saved("SavePunt"), (std::vector<const TtiObject*>{acht, negen}));
  EXPECT_EQ(acht->ObjectState(), posClean);
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(20));
  EXPECT_TRUE(WasSaved("SaveToets", toets));
}

TEST_F(IngaveToetsTest, RescalingRoundsToFourDecimals) {
  toets = AddIngave("T1", 3);
  TBasePunt* punt = SetPunt(AddLeerling("An"), toets, 2);
  TIngaveToetsForm form;
  form.SetToets(toets);
  KiesNieuwMaximum(10, 1);
  form.BMaxWijzigen()->click();
  form.BOK()->click();
  // 2*10/3 = 6.6666..., rounded to four decimals is 6.6667, which is raw 66667 in units of
  // 1/10000.
  EXPECT_EQ(punt->GetValue()->GetAsFloat(), TFixed::FromRaw(66667));
}

TEST_F(IngaveToetsTest, ClearingThePointsSavesThemAtOnce) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  KiesNieuwMaximum(5, 2);
  form.BMaxWijzigen()->click();
  form.BOK()->click();
  ASSERT_TRUE(form.Changed());
  // Clearing empties both values and saves them, like rescaling does.
  EXPECT_TRUE(acht->IsEmpty());
  EXPECT_TRUE(negen->IsEmpty());
  EXPECT_EQ(Saved("SavePunt"), (std::vector<const TtiObject*>{acht, negen}));
  EXPECT_FALSE(acht->Dirty());
  EXPECT_FALSE(negen->Dirty());
  // The absence of the third pupil stays.
  EXPECT_EQ(leeg->AfwezigheidsCode(), "ZK");
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(5));
}

TEST_F(IngaveToetsTest, KeepingPointsAboveTheNewMaximumIsRefusedWithTheHighestPoint) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  // The highest point of the column is the 9 of Bert.
  EXPECT_EQ(form.HoogstePunt(), 9);
  Answer(mrOK);
  OnModal<TNieuwMaximumForm>([](TNieuwMaximumForm& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Nieuw maximum");
    // The dialog opens with the current maximum 10 and choice 0, keep.
    EXPECT_EQ(dialog.ENieuwMax()->value(), 10);
    EXPECT_EQ(dialog.GetChoice(), 0);
    dialog.ENieuwMax()->setValue(5);
    dialog.BOK()->click();
    // Keeping the point 9 under a maximum of 5 is refused and the dialog stays open.
    EXPECT_TRUE(dialog.isVisible());
    // Switching to clearing makes the same maximum 5 acceptable.
    dialog.Choices()->button(2)->click();
    dialog.BOK()->click();
  });
  form.BMaxWijzigen()->click();
  ASSERT_EQ(MessageTexts().size(), 1u);
  // The message quotes the highest point with a decimal comma and two decimals.
  EXPECT_EQ(MessageTexts()[0],
            "Er zijn punten (9,00) die hoger zijn dan het opgegeven maximum.\r\n"
            "Gelieve een hoger maximum te kiezen of te herberekenen of te verwijderen.");
  // The form remembers the choice that was accepted.
  EXPECT_EQ(form.Choice(), 2);
}

TEST_F(IngaveToetsTest, KeepingPointsUnderTheNewMaximumLeavesThemAsTheyAre) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  // 12 is above the highest point 9, so keeping the points is accepted.
  KiesNieuwMaximum(12, 0);
  form.BMaxWijzigen()->click();
  form.BOK()->click();
  ASSERT_TRUE(form.Changed());
  EXPECT_EQ(Waarde(acht), 8);
  EXPECT_EQ(Waarde(negen), 9);
  EXPECT_TRUE(Saved("SavePunt").empty());
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(12));
}

TEST_F(IngaveToetsTest, OKRefusesAPointAboveAKeptMaximumAndSavesNothing) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  // 9 equals the highest point, so keeping is accepted; the point then rises to 10 after the
  // dialog.
  KiesNieuwMaximum(9, 0);
  form.BMaxWijzigen()->click();
  negen->GetValue()->SetAsFloat(TFixed::FromInt(10));
  Answer(mrOK);
  form.BOK()->click();
  // OK checks the points again, finds the 10 above the kept maximum 9 and refuses.
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Er is een punt bij dat groter is dan het nieuwe maximum"}));
  EXPECT_FALSE(form.Changed());
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(IngaveToetsTest, AFailedSaveAfterRescalingDoesNotRescaleTwice) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  KiesNieuwMaximum(20, 1);
  form.BMaxWijzigen()->click();
  // Makes the next save of the column fail with this text.
  FailGroup("SaveToets", "Server weg");
  Answer(mrOK);
  form.BOK()->click();
  // The save-failure box names the column; the store's own text is behind its details.
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"De kolom T1 kon niet bewaard worden.\n\nNiet bewaard:\nKolom T1"}));
  // A single box was asked, and its details carry the text of the store.
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_NE(Asked()[0].Details.find("Server weg"), std::string::npos);
  EXPECT_FALSE(form.Changed());
  // The column is saved first: its failure puts the points back as they were.
  EXPECT_EQ(Waarde(acht), 8);
  EXPECT_TRUE(Saved("SavePunt").empty());
  // Heal removes the failure. The second OK gives 16 and 18, not 32 and 36, so the points are
  // rescaled once only.
  Heal();
  form.BOK()->click();
  EXPECT_TRUE(form.Changed());
  EXPECT_EQ(Waarde(acht), 16);
  EXPECT_EQ(Waarde(negen), 18);
  EXPECT_EQ(Saved("SavePunt").size(), 2u);
}

// A lowered maximum is stored before the points it rescales or clears; when
// a point then fails, the box and the close question say that the new
// maximum is stored while those points are not, and the points stay marked
// and named until they are stored or the gradebook goes.
TEST_F(IngaveToetsTest, APointThatFailsAfterTheNewMaximumWasStoredIsToldAndStaysMarked) {
  struct Case {
    int choice;
    const char* how;
    double acht, negen;
  };
  // Lowering the maximum from 10 to 5 rescales 8 and 9 to 4 and 4.5, or clears both.
  const Case cases[] = {{1, "herberekende", 4, 4.5}, {2, "gewiste", -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The code T1 or T2 follows the choice, so each round builds its own column.
    MetPunten(Format("T%d", c.choice));
    // Clears the visits and prompts of the earlier round, so each round is checked on its own.
    ClearVisits();
    prompts_->Asked.clear();
    TIngaveToetsForm form;
    form.SetToets(toets);
    KiesNieuwMaximum(5, c.choice);
    form.BMaxWijzigen()->click();
    // Saving points fails while saving the column still works.
    FailGroup("SavePunt", "Server weg");
    Answer(mrOK);
    form.BOK()->click();
    EXPECT_TRUE(form.Changed());
    EXPECT_TRUE(WasSaved("SaveToets", toets));
    EXPECT_EQ(toets->ObjectState(), posClean);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    EXPECT_EQ(Asked()[0].Text,
              Format("De kolom %s werd bewaard, maar niet alle punten ervan.\r\n"
                     "Het nieuwe maximum 5 is al bewaard, de %s punten nog niet: tot ze bewaard zijn, blijven die "
                     "punten bewaard zoals bij het oude maximum 10. Bewaar ze opnieuw (bij het sluiten met "
                     "\"Opnieuw bewaren\").\n\n"
                     "Niet bewaard:\nPunt van %s\nPunt van %s",
                     toets->Code().c_str(), c.how, PuntLeerlingName(*acht).c_str(), PuntLeerlingName(*negen).c_str()));
    EXPECT_NE(Asked()[0].Details.find("Server weg"), std::string::npos);
    // The grid keeps what the teacher chose, marked until it is stored.
    EXPECT_EQ(Waarde(acht), c.acht);
    EXPECT_EQ(Waarde(negen), c.negen);
    EXPECT_TRUE(acht->Dirty());
    EXPECT_TRUE(negen->Dirty());
    const std::string note = Format(
        "Het nieuwe maximum 5 van %s (%s) is al bewaard, de %s punten nog niet: zonder ze te bewaren blijven die "
        "punten bewaard zoals bij het oude maximum.",
        toets->Code().c_str(), groep->Omschrijving().c_str(), c.how);
    // One note names the column, its group and what happened to the points.
    EXPECT_EQ(StoredInPartNotes(), std::vector<std::string>{note});
    const std::vector<std::string> unsaved = DescribeUnsavedChanges(*notilo);
    ASSERT_FALSE(unsaved.empty());
    // rfind from position 0 checks that the first unsaved change starts with the column's points.
    EXPECT_EQ(unsaved[0].rfind("Punten van " + toets->Code(), 0), 0u) << unsaved[0];
    // Stored later, the note goes.
    Heal();
    acht->Save();
    // The note stays as long as a single point of that column is still unsaved.
    EXPECT_EQ(StoredInPartNotes(), std::vector<std::string>{note}) << "one point still waits";
    negen->Save();
    EXPECT_TRUE(StoredInPartNotes().empty());
  }
}

TEST_F(IngaveToetsTest, AKeptMaximumOrAStoredRescaleLeavesNoNote) {
  MetPunten();
  {
    TIngaveToetsForm form;
    form.SetToets(toets);
    KiesNieuwMaximum(20, 1);
    form.BMaxWijzigen()->click();
    form.BOK()->click();
    ASSERT_TRUE(form.Changed());
  }
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_TRUE(StoredInPartNotes().empty());
  // An unsaved point of the column that no new maximum touched is told as before.
  acht->GetValue()->SetAsFloat(TFixed::FromInt(7));
  acht->MarkDirty();
  TIngaveToetsForm form;
  form.SetToets(toets);
  form.EOmschrijving()->setText("Anders");
  FailGroup("SavePunt", "Server weg");
  Answer(mrOK);
  form.BOK()->click();
  ASSERT_EQ(MessageTexts().size(), 1u);
  const std::string told = Format("De kolom %s werd bewaard, maar niet alle punten ervan.", toets->Code().c_str());
  // The message only has to start with the usual text about the unsaved points.
  EXPECT_EQ(MessageTexts()[0].rfind(told, 0), 0u) << MessageTexts()[0];
  EXPECT_TRUE(StoredInPartNotes().empty());
}

TEST_F(IngaveToetsTest, RescalingFromAMaximumOfZeroIsRefused) {
  MetPunten();
  // The maximum is set to 0 and the column made clean, so the form opens on a column with points
  // but an old maximum of 0.
  toets->SetMaximum(TFixed());
  toets->SetObjectState(posClean);
  TIngaveToetsForm form;
  form.SetToets(toets);
  Answer(mrOK);
  OnModal<TNieuwMaximumForm>([](TNieuwMaximumForm& dialog) {
    dialog.ENieuwMax()->setValue(20);
    dialog.Choices()->button(1)->click();
    dialog.BOK()->click();
    // Rescaling divides by the old maximum, so with 0 the dialog refuses and stays open until
    // Cancel.
    EXPECT_TRUE(dialog.isVisible());
    dialog.BCancel()->click();
  });
  form.BMaxWijzigen()->click();
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"De punten kunnen niet herberekend worden: het oude maximum is 0.\r\n"
                                      "Gelieve de punten te behouden of te verwijderen."}));
  // After the refusal and Cancel, the maximum and the points are unchanged.
  EXPECT_FALSE(form.MaximumChanged());
  EXPECT_EQ(toets->Maximum(), TFixed());
  EXPECT_EQ(Waarde(acht), 8);
}

TEST_F(IngaveToetsTest, AColumnWithoutPointsAcceptsAnyNewMaximumWhateverTheChoice) {
  for (int choice = 0; choice < 3; ++choice) {
    SCOPED_TRACE(choice);
    // Each choice gets its own column, Z0 to Z2, with maximum 0 and no points.
    TIngaveToets* t = AddIngave(Format("Z%d", choice), 0);
    t->SetMaximum(TFixed());
    TIngaveToetsForm form;
    form.SetToets(t);
    KiesNieuwMaximum(4, choice);
    form.BMaxWijzigen()->click();
    // With no points, even rescaling from 0 is accepted.
    EXPECT_EQ(t->Maximum(), TFixed::FromInt(4));
    form.BOK()->click();
    EXPECT_TRUE(form.Changed());
  }
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(IngaveToetsTest, TheNewMaximumDialogTakesEveryMaximumAColumnMayHave) {
  TNieuwMaximumForm dialog;
  dialog.SetMaximum(250);
  EXPECT_EQ(dialog.GetMaximum(), 250);
  dialog.SetMaximum(950);
  // 950 is clipped to 900, the highest maximum the dialog's spin box takes.
  EXPECT_EQ(dialog.GetMaximum(), 900);
  EXPECT_EQ(dialog.RGTedoen()->title().toStdString(), "Wat moet er met de huidige punten gebeuren?");
  std::vector<std::string> captions;
  for (QAbstractButton* button : dialog.Choices()->buttons()) captions.push_back(button->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"Punten behouden", "Punten herberekenen", "Punten verwijderen"}));

  // A column preset above 100 keeps its maximum when the teacher only picks a choice.
  MetPunten();
  toets->SetMaximum(TFixed::FromInt(250));
  TIngaveToetsForm form;
  form.SetToets(toets);
  OnModal<TNieuwMaximumForm>([](TNieuwMaximumForm& d) {
    d.Choices()->button(0)->click();
    d.BOK()->click();
  });
  form.BMaxWijzigen()->click();
  // The dialog took the maximum 250 without lowering it, and keeping the points leaves it on the
  // column.
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(250));
}

TEST_F(IngaveToetsTest, CancellingTheNewMaximumDialogChangesNothing) {
  MetPunten();
  TIngaveToetsForm form;
  form.SetToets(toets);
  OnModal<TNieuwMaximumForm>([](TNieuwMaximumForm& d) {
    d.ENieuwMax()->setValue(30);
    d.BCancel()->click();
  });
  form.BMaxWijzigen()->click();
  // Cancel leaves the maximum at 10, even though 30 was typed first.
  EXPECT_FALSE(form.MaximumChanged());
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(10));
  form.BOK()->click();
  // OK afterwards has no point to save.
  EXPECT_TRUE(Saved("SavePunt").empty());
}

}  // namespace
}  // namespace notilo
