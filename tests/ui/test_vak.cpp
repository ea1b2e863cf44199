// The subject dialog and the evaluation-type filter of the points grid.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/ui/coldlg_fixture.h"
#include "ui/binding/checklistbox.h"
#include "ui/punten/dlgfiltertypebeoordelingen.h"
#include "ui/punten/frmvak.h"

namespace notilo {
namespace {

using testing::ColDlgTest;
using testing::OnModal;

// Reads each item's code in list order, so a whole filter can be compared in one expectation;
// every item must be a TCodeKleur, since the cast is unchecked.
std::vector<std::string> CodesOf(const TtiObjectList& list) {
  std::vector<std::string> codes;
  for (TtiObject* item : list) codes.push_back(static_cast<TCodeKleur*>(item)->Code());
  return codes;
}

// Collects the check of rows 0 to Count()-1, so the expected vectors follow the rows as shown.
std::vector<bool> Ticks(const TCheckListBox& box) {
  std::vector<bool> ticks;
  for (int i = 0; i < box.Count(); ++i) ticks.push_back(box.Checked(i));
  return ticks;
}

// The teacher's click on the check of an item.
void Tick(TCheckListBox& box, int index, bool checked) {
  // Goes through the item's check state, so the box's own reaction to the change is what updates
  // the list it edits, as the immediate-write test relies on.
  box.item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

using VakTest = ColDlgTest;

// SetVak fills the fields from the fixture's subject; the typed public name reaches the subject on
// OK, which saves it exactly once through SaveVak without any message.
TEST_F(VakTest, OKSavesAValidSubject) {
  TVakForm form;
  form.SetVak(vak);
  EXPECT_EQ(form.windowTitle().toStdString(), "Eigenschappen puntenblad");
  EXPECT_EQ(form.ECode()->text().toStdString(), "WIS");
  EXPECT_EQ(form.ENaam()->text().toStdString(), "Wiskunde");
  QTest::keyClicks(form.EPubliekeNaam(), "Wiskunde 3A");
  form.BOK()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(vak->PubliekeOmschrijving(), "Wiskunde 3A");
  EXPECT_EQ(Saved("SaveVak"), (std::vector<const TtiObject*>{vak}));
  EXPECT_TRUE(MessageTexts().empty());
}

// With code and name both empty, OK gives one message listing both errors; Answer(mrOK) scripts
// the reply to it, without which the prompt would fail the test as unexpected.
TEST_F(VakTest, AnInvalidSubjectIsNotSavedAndTheDialogStaysOpen) {
  TVakForm form;
  form.SetVak(vak);
  form.ECode()->clear();
  form.ENaam()->clear();
  Answer(mrOK);
  form.BOK()->click();
  EXPECT_EQ(
      MessageTexts(),
      (std::vector<std::string>{"Kan het vak niet bewaren:\r\nCode mag niet leeg zijn\nNaam mag niet leeg zijn"}));
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(Saved("SaveVak").empty());
}

// OnModal runs the lambda on the form once EditVak shows it modally; Cancel answers false and puts
// back the existing subject's code and name.
TEST_F(VakTest, CancelRestoresAnExistingSubject) {
  OnModal<TVakForm>([](TVakForm& form) {
    form.ECode()->setText("FYS");
    form.ENaam()->setText("Fysica");
    form.BCancel()->click();
  });
  EXPECT_FALSE(EditVak(vak));
  EXPECT_EQ(vak->Code(), "WIS");
  EXPECT_EQ(vak->Naam(), "Wiskunde");
  EXPECT_TRUE(Saved("SaveVak").empty());
}

// A subject just added to the group is not restored on Escape: it keeps the typed values and
// EditVak answers false.
TEST_F(VakTest, CancelLeavesANewSubjectAsTypedForItsCallerToRemove) {
  TVak* nieuw = groep->Vakken()->AddVak(true);
  nieuw->SetGroep(groep);
  OnModal<TVakForm>([](TVakForm& form) {
    QTest::keyClicks(form.ECode(), "GES");
    QTest::keyClicks(form.ENaam(), "Geschiedenis");
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditVak(nieuw));
  EXPECT_EQ(nieuw->Code(), "GES");
  EXPECT_EQ(nieuw->Naam(), "Geschiedenis");
}

// EditVak answers true only after OK saved the subject with its new name.
TEST_F(VakTest, TheShowRoutineAnswersTrueWhenOKSaved) {
  OnModal<TVakForm>([](TVakForm& form) {
    form.ENaam()->setText("Wiskunde A");
    form.BOK()->click();
  });
  EXPECT_TRUE(EditVak(vak));
  EXPECT_EQ(vak->Naam(), "Wiskunde A");
  EXPECT_TRUE(WasSaved("SaveVak", vak));
}

// ---------------------------------------------------------------- type filter

class FilterTest : public ColDlgTest {
protected:
  // Adds EXAM and PROJ after the fixture's own three types, so the check list has five rows with
  // these two at rows 3 and 4.
  void SetUp() override {
    ColDlgTest::SetUp();
    TTypeBeoordelingList& types = *notilo->Configuratie()->TypeBeoordelingen();
    for (const char* code : {"EXAM", "PROJ"}) {
      TTypeBeoordeling* type = types.AddTypeBeoordeling(false);
      type->SetCode(code);
      type->SetOmschrijving(std::string("Type ") + code);
    }
  }
  // The filter that the dialog-showing routine edits in the tests below; it starts empty.
  TTypeBeoordelingList filter{nullptr, false};
};

// An empty list ticks nothing; the rows show code and description, TOETS first and PROJ last.
TEST_F(FilterTest, AnEmptyFilterOpensWithNoTypeTicked) {
  TFilterTypeBeoordelingForm form;
  TTypeBeoordelingList copy(nullptr, false);
  form.SetTypes(&copy);
  EXPECT_EQ(form.windowTitle().toStdString(), "Filter op type beoordelingen");
  EXPECT_EQ(form.LBeoordelingen()->text().toStdString(), "A&lleen de volgende types beoordelingen tonen:");
  EXPECT_EQ(form.CBSelect()->text().toStdString(), "&Selectie alles/niets");
  const TCheckListBox& box = *form.CLBBeoordelingen();
  ASSERT_EQ(box.Count(), 5);
  EXPECT_EQ(box.ItemText(0), "TOETS - Toets");
  EXPECT_EQ(box.ItemText(4), "PROJ - Type PROJ");
  EXPECT_EQ(Ticks(box), (std::vector<bool>{false, false, false, false, false}));
}

// TAAK is row 2; unticking it and ticking PROJ and then TOTAAL gives TOTAAL, PROJ: the order of
// the rows, not the order of ticking.
TEST_F(FilterTest, TwoTickedTypesStayInTheOrderOfTheList) {
  filter.Add(taakType);
  OnModal<TFilterTypeBeoordelingForm>([](TFilterTypeBeoordelingForm& form) {
    TCheckListBox& box = *form.CLBBeoordelingen();
    EXPECT_EQ(Ticks(box), (std::vector<bool>{false, false, true, false, false}));
    Tick(box, 2, false);
    Tick(box, 4, true);
    Tick(box, 1, true);
    form.BOK()->click();
  });
  EXPECT_TRUE(SelectTypeBeoordelingFilter(&filter));
  EXPECT_EQ(CodesOf(filter), (std::vector<std::string>{"TOTAAL", "PROJ"}));
  // Unticking took the type out of the list without freeing it.
  EXPECT_EQ(taakType->Code(), "TAAK");
}

// Ticking every type with the select box, or ticking it and then unticking it, both store an empty
// filter after OK.
TEST_F(FilterTest, EveryTypeTickedOrNoneLeavesTheFilterEmpty) {
  filter.Add(toetsType);
  OnModal<TFilterTypeBeoordelingForm>([](TFilterTypeBeoordelingForm& form) {
    form.CBSelect()->setChecked(true);
    EXPECT_EQ(Ticks(*form.CLBBeoordelingen()), (std::vector<bool>{true, true, true, true, true}));
    form.BOK()->click();
  });
  EXPECT_TRUE(SelectTypeBeoordelingFilter(&filter));
  EXPECT_EQ(filter.Count(), 0);

  filter.Add(toetsType);
  OnModal<TFilterTypeBeoordelingForm>([](TFilterTypeBeoordelingForm& form) {
    form.CBSelect()->setChecked(true);
    form.CBSelect()->setChecked(false);
    EXPECT_EQ(Ticks(*form.CLBBeoordelingen()), (std::vector<bool>{false, false, false, false, false}));
    form.BOK()->click();
  });
  EXPECT_TRUE(SelectTypeBeoordelingFilter(&filter));
  EXPECT_EQ(filter.Count(), 0);
}

// Cancel answers false and the filter keeps TOTAAL, TOETS whatever was ticked.
TEST_F(FilterTest, CancelLeavesTheFilterAsItWas) {
  filter.Add(totaalType);
  filter.Add(toetsType);
  OnModal<TFilterTypeBeoordelingForm>([](TFilterTypeBeoordelingForm& form) {
    Tick(*form.CLBBeoordelingen(), 0, false);
    Tick(*form.CLBBeoordelingen(), 3, true);
    form.BCancel()->click();
  });
  EXPECT_FALSE(SelectTypeBeoordelingFilter(&filter));
  EXPECT_EQ(CodesOf(filter), (std::vector<std::string>{"TOTAAL", "TOETS"}));
}

// Without a modal loop each tick changes the copy at once: ticking TOETS, already present, adds
// nothing, EXAM at row 3 is appended, and unticking row 0 takes TOETS out.
TEST_F(FilterTest, TickingWritesTheCopyAtOnceWithoutDoubles) {
  TFilterTypeBeoordelingForm form;
  TTypeBeoordelingList copy(nullptr, false);
  copy.Add(toetsType);
  form.SetTypes(&copy);
  Tick(*form.CLBBeoordelingen(), 0, true);
  Tick(*form.CLBBeoordelingen(), 3, true);
  EXPECT_EQ(CodesOf(copy), (std::vector<std::string>{"TOETS", "EXAM"}));
  Tick(*form.CLBBeoordelingen(), 0, false);
  EXPECT_EQ(CodesOf(copy), (std::vector<std::string>{"EXAM"}));
}

}  // namespace
}  // namespace notilo
