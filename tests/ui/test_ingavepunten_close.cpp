// Ending the points-entry dialog: Annuleren, Escape, the close box and a
// dialog that is destroyed put every point back exactly; OK saves every
// point through the save group in row order, also what the open editor
// still held; the show routine; and what the dialog leaves behind for the
// clean-up of deleted points.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <tuple>

#include "core/mdldisplay.h"
#include "tests/ui/ingave_fixture.h"

namespace notilo {
namespace {

using testing::Fx;
using testing::IngaveTest;
using testing::TSavedPunt;
using Col = TMediatorIngavePunten;

// Everything a point is: state, absence code, comment, value, typed over.
using TPuntState = std::tuple<std::string, std::string, std::string, std::string, bool>;

struct TModelState {
  std::map<const TBasePunt*, TPuntState> punten;
  int global = 0;
  int inGroep = 0;
  bool operator==(const TModelState&) const = default;
};

TModelState Snapshot(const TNotilo& notilo, const TGroep& groep) {
  TModelState state;
  for (TtiObject* obj : *notilo.Punten()) {
    auto* punt = static_cast<TBasePunt*>(obj);
    const auto* bereken = dynamic_cast<const TBerekenPunt*>(punt);
    // A calculated value is what the formula gives now, not what it last held.
    std::string value = "-";
    if (bereken && !bereken->TochIngegeven())
      value = punt->IsEmpty() ? "-" : punt->GetValue()->GetAsString();
    else if (punt->CurrentValue() != nullptr)
      value = punt->CurrentValue()->GetAsString();
    state.punten[punt] = {punt->ObjectStateAsString(), punt->AfwezigheidsCode(), punt->Commentaar(), value,
                          bereken && bereken->TochIngegeven()};
  }
  state.global = notilo.Punten()->Count();
  state.inGroep = groep.Punten()->Count();
  return state;
}

TBasePunt* PuntOf(TLeerling* leerling, TBaseToets* toets) { return toets->Groep()->Punten()->FindPunt(leerling, toets); }

class IngaveCloseTest : public IngaveTest {
protected:
  // Edits of every kind, on an entered column.
  void EditEverything() {
    Type(RowOf(aerts), Col::colPunt, "3");
    Type(RowOf(claes), Col::colPunt, "8");
    Type(RowOf(dubois), Col::colAfwezig, "A");
    Type(RowOf(janssens), Col::colOpmerking, "beter");
    Type(RowOf(wouters), Col::colPunt, "");
    Answer(mrOK, "1");
    form->ADefaultExecute();
  }
};

TEST_F(IngaveCloseTest, AnnulerenEscapeAndTheCloseBoxPutEveryPointBackExactly) {
  RecordSaves();
  const std::vector<std::pair<const char*, std::function<void(TIngavePuntenForm&)>>> ways = {
      {"Annuleren", [](TIngavePuntenForm& f) { f.ButAnnuleren()->click(); }},
      {"Escape", [](TIngavePuntenForm& f) { QTest::keyClick(f.GPunten(), Qt::Key_Escape); }},
      {"close box", [](TIngavePuntenForm& f) { f.close(); }},
      {"destroyed", [this](TIngavePuntenForm&) { form.reset(); }}};
  for (TBaseToets* toets : {static_cast<TBaseToets*>(t1), static_cast<TBaseToets*>(totaal)}) {
    for (const auto& [name, close] : ways) {
      SCOPED_TRACE(toets->Code() + " " + name);
      form = Open(toets);
      const TModelState before = Snapshot(*notilo, *groep);
      EditEverything();
      if (toets == totaal) {
        Grid()->setCurrentIndex(Grid()->model()->index(RowOf(janssens), Col::colPunt));
        Type(RowOf(janssens), Col::colPunt, "20", Qt::Key_unknown);
        QTest::keyClick(EditorInput(), Qt::Key_Return);
        Grid()->setCurrentIndex(Grid()->model()->index(RowOf(janssens), Col::colPunt));
        form->AHerberekenenExecute();
      }
      ASSERT_NE(Snapshot(*notilo, *groep), before);
      // A point still being typed is not taken either.
      Type(RowOf(janssens), Col::colPunt, "2", Qt::Key_unknown);
      ASSERT_NE(Editor(), nullptr);
      TIngavePuntenForm* shown = form.get();
      // Asked first; "&Ja" lets the restore run.
      if (std::string(name) != "destroyed") Answer(mrYes);
      close(*shown);
      EXPECT_EQ(Snapshot(*notilo, *groep), before);
      if (form) {
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(form->Saved());
        EXPECT_FALSE(form->StillOpen());
        EXPECT_FALSE(form->HasChanges());
        // An edit that still arrives is not taken.
        form->Mediator()->CommitEdit(0, Col::colPunt, "1");
        EXPECT_EQ(Snapshot(*notilo, *groep), before);
      }
      form.reset();
      EXPECT_EQ(Snapshot(*notilo, *groep), before);
    }
  }
  EXPECT_TRUE(Saves().empty());
}

TEST_F(IngaveCloseTest, OKSavesThePointOfEveryRowInRowOrderWithWhatTheEditorHeld) {
  RecordSaves();
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "3");
  Type(RowOf(claes), Col::colPunt, "8");
  Type(RowOf(dubois), Col::colAfwezig, "A");
  Type(RowOf(wouters), Col::colPunt, "6,5", Qt::Key_unknown);
  EXPECT_TRUE(form->HasChanges());
  QTest::keyClick(form.get(), Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
  EXPECT_EQ(Saves(), (std::vector<TSavedPunt>{{"Aerts", "posUpdate", "3"},
                                              {"Claes", "posCreate", "8"},
                                              {"Dubois", "posUpdate", ""},
                                              {"Janssens", "posClean", "9"},
                                              {"Wouters", "posUpdate", "6,5"}}));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(form->Saved());
  EXPECT_FALSE(form->StillOpen());
  EXPECT_FALSE(form->HasChanges());
  EXPECT_EQ(PuntOf(wouters, t1)->GetValue()->GetAsFloat(), Fx("6.5"));
  EXPECT_EQ(PuntOf(dubois, t1)->AfwezigheidsCode(), "A");
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(IngaveCloseTest, OKWithARefusedTypedPointStaysOpenOnTheCell) {
  RecordSaves();
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "3");
  Type(RowOf(claes), Col::colPunt, "12", Qt::Key_unknown);
  Answer(mrOK);
  form->ButOK()->click();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"12 is meer dan het maximum."});
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->StillOpen());
  EXPECT_TRUE(Saves().empty());
  EXPECT_EQ(CurrentRow(), RowOf(claes));
  EXPECT_EQ(PuntOf(claes, t1), nullptr);
  // The teacher corrects it and saves.
  Type(RowOf(claes), Col::colPunt, "10");
  form->ButOK()->click();
  EXPECT_EQ(Saves().size(), 5u);
  EXPECT_EQ(PuntOf(claes, t1)->ObjectState(), posClean);
}

TEST_F(IngaveCloseTest, AFailingSaveKeepsTheDialogOpenNamesTheUnsavedPupilsAndOKSavesThemLater) {
  RecordSaves();
  FailOn() = "Janssens";
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "3");
  Type(RowOf(janssens), Col::colPunt, "5");
  Type(RowOf(wouters), Col::colPunt, "6");
  Answer(mrOK);
  form->ButOK()->click();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"De punten konden niet bewaard worden.\n\n"
                                                     "Niet bewaard:\nJanssens Tom\nWouters Nina"});
  // The server's own words are behind the details.
  EXPECT_EQ(Asked().back().Details, "De server antwoordt niet");
  EXPECT_EQ(form->Unsaved(), (std::vector<std::string>{"Janssens Tom", "Wouters Nina"}));
  // Nothing unsaved is shown as stored: the dialog stays open with the typed points.
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->StillOpen());
  EXPECT_EQ(PuntOf(aerts, t1)->ObjectState(), posClean);
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posUpdate);
  EXPECT_EQ(PuntOf(wouters, t1)->ObjectState(), posUpdate);
  EXPECT_EQ(Cell(RowOf(wouters), Col::colPunt), "6");
  EXPECT_TRUE(form->HasChanges());

  // The server is back: OK again stores the rest.
  FailOn().clear();
  Saves().clear();
  form->ButOK()->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(form->Unsaved().empty());
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posClean);
  EXPECT_EQ(PuntOf(wouters, t1)->GetValue()->GetAsFloat(), Fx("6"));
  EXPECT_TRUE(form->Saved());
}

TEST_F(IngaveCloseTest, AfterAFailedSaveAnnulerenTakesBackOnlyWhatWasNotStored) {
  RecordSaves();
  FailOn() = "Janssens";
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "3");
  Type(RowOf(janssens), Col::colPunt, "5");
  Answer(mrOK);
  form->ButOK()->click();
  ASSERT_TRUE(form->isVisible());
  FailOn().clear();
  Saves().clear();
  Answer(mrYes);
  form->ButAnnuleren()->click();
  EXPECT_FALSE(form->isVisible());
  // Aerts' 3 is on the server and stays; Janssens' 5 may have got there, so
  // the 9 it had is sent back.
  EXPECT_EQ(PuntOf(aerts, t1)->GetValue()->GetAsFloat(), Fx("3"));
  EXPECT_EQ(PuntOf(aerts, t1)->ObjectState(), posClean);
  EXPECT_EQ(PuntOf(janssens, t1)->GetValue()->GetAsFloat(), Fx("9"));
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posClean);
  ASSERT_EQ(Saves().size(), 1u);
  EXPECT_EQ(Saves()[0].Leerling, "Janssens");
  EXPECT_EQ(Saves()[0].Value, "9");
  // Something was stored, so the points window updates what shows it.
  EXPECT_TRUE(form->Saved());
}

TEST_F(IngaveCloseTest, NeeKeepsEverythingTypedAndAnUnchangedDialogClosesWithoutAsking) {
  const std::vector<std::pair<const char*, std::function<void(TIngavePuntenForm&)>>> ways = {
      {"Annuleren", [](TIngavePuntenForm& f) { f.ButAnnuleren()->click(); }},
      {"Escape", [](TIngavePuntenForm& f) { QTest::keyClick(f.GPunten(), Qt::Key_Escape); }},
      {"close box", [](TIngavePuntenForm& f) { f.close(); }}};
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    form = Open(t1);
    Type(RowOf(claes), Col::colPunt, "8");
    Type(RowOf(dubois), Col::colAfwezig, "A");
    Type(RowOf(janssens), Col::colOpmerking, "beter");
    const TModelState typed = Snapshot(*notilo, *groep);
    prompts_->Asked.clear();
    Answer(mrNo);
    close(*form);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtConfirmation);
    EXPECT_EQ(Asked()[0].Buttons.size(), 2u);
    EXPECT_EQ(Asked()[0].Buttons[0].Caption, "&Ja");
    EXPECT_EQ(Asked()[0].Buttons[1].Caption, "&Nee");
    // Enter keeps the marks.
    EXPECT_EQ(Asked()[0].DefaultButton, mrNo);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->StillOpen());
    EXPECT_EQ(Snapshot(*notilo, *groep), typed);
    EXPECT_EQ(Cell(RowOf(claes), Col::colPunt), "8");
    // Only a comment typed in an open editor is also a change worth asking for.
    Answer(mrYes);
    form->ButAnnuleren()->click();
    form = Open(t1);
    Type(RowOf(claes), Col::colOpmerking, "half", Qt::Key_unknown);
    prompts_->Asked.clear();
    Answer(mrNo);
    form->ButAnnuleren()->click();
    EXPECT_EQ(Asked().size(), 1u);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(EditorInput())->text(), "half");
    Answer(mrYes);
    form->ButAnnuleren()->click();
    EXPECT_EQ(PuntOf(claes, t1), nullptr);
    // Nothing changed: closed at once.
    form = Open(t1);
    prompts_->Asked.clear();
    close(*form);
    EXPECT_TRUE(Asked().empty());
    EXPECT_FALSE(form->isVisible());
    form.reset();
  }
}

// Drives the modal dialog of the show routine once it is up.
void WhenShown(std::function<void(TIngavePuntenForm&)> action) {
  QTimer::singleShot(0, [action] {
    auto* dialog = qobject_cast<TIngavePuntenForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      ADD_FAILURE() << "No points-entry dialog";
      return;
    }
    action(*dialog);
  });
}

void TypeIn(TIngavePuntenForm& dialog, int row, const char* text) {
  TIngavePuntenGrid* grid = dialog.GPunten();
  grid->setCurrentIndex(grid->model()->index(row, Col::colPunt));
  QTest::keyClicks(grid, QString(text).left(1));
  QWidget* editor = grid->Delegate()->OpenEditor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QString(text).mid(1));
  QTest::keyClick(editor, Qt::Key_Return);
}

TEST_F(IngaveCloseTest, TheShowRoutineReturnsWhetherThePointsWereSaved) {
  RecordSaves();
  const TModelState before = Snapshot(*notilo, *groep);
  WhenShown([this](TIngavePuntenForm& dialog) {
    TypeIn(dialog, 1, "8");
    Answer(mrYes);
    dialog.close();
  });
  EXPECT_FALSE(ShowIngavePunten(t1));
  EXPECT_EQ(Snapshot(*notilo, *groep), before);
  EXPECT_FALSE(t1->SynchronisatieNodig());
  EXPECT_TRUE(Saves().empty());

  WhenShown([](TIngavePuntenForm& dialog) {
    TypeIn(dialog, 1, "8");
    dialog.ButOK()->click();
  });
  EXPECT_TRUE(ShowIngavePunten(t1));
  EXPECT_TRUE(t1->SynchronisatieNodig());
  EXPECT_EQ(t1->ObjectState(), posClean);
  EXPECT_EQ(PuntOf(claes, t1)->GetValue()->GetAsFloat(), Fx("8"));
  EXPECT_EQ(Saves().size(), 5u);
  // The dialog is gone when the routine returns.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TIngavePuntenForm*>(w), nullptr);
}

TEST_F(IngaveCloseTest, AfterOKTheDeletedPointsCanBeTakenOutAndFreed) {
  RecordSaves();
  TBasePunt* woutersPunt = PuntOf(wouters, t1);
  TBasePunt* duboisPunt = PuntOf(dubois, t1);
  WhenShown([](TIngavePuntenForm& dialog) {
    TIngavePuntenGrid* grid = dialog.GPunten();
    dialog.Mediator()->CommitEdit(4, Col::colPunt, "");
    // Dubois' only content was the absence code; Claes' comment is typed and taken away again.
    dialog.Mediator()->CommitEdit(2, Col::colAfwezig, "");
    dialog.Mediator()->CommitEdit(1, Col::colOpmerking, "even");
    dialog.Mediator()->CommitEdit(1, Col::colOpmerking, "");
    grid->setCurrentIndex(grid->model()->index(4, Col::colPunt));
    dialog.ButOK()->click();
  });
  ASSERT_TRUE(ShowIngavePunten(t1));
  EXPECT_EQ(woutersPunt->ObjectState(), posDeleted);
  EXPECT_EQ(duboisPunt->ObjectState(), posDeleted);
  // A point that was never stored and holds nothing again is not sent.
  for (const TSavedPunt& saved : Saves()) EXPECT_NE(saved.State, "posCreate") << saved.Leerling;
  // Nothing of the dialog observes the points any more, so the commands may
  // take the deleted ones out of both lists and free them.
  for (TtiObject* obj : *notilo->Punten()) EXPECT_EQ(obj->ObserverCount(), 0);
  TBasePuntList* punten = groep->Punten();
  for (int i = punten->Count() - 1; i >= 0; --i) {
    TBasePunt* punt = punten->GetItems(i);
    if (punt->ObjectState() != posDelete && punt->ObjectState() != posDeleted) continue;
    punten->Remove(punt);
    notilo->Punten()->Remove(punt);
  }
  EXPECT_EQ(PuntOf(wouters, t1), nullptr);
  EXPECT_EQ(PuntOf(dubois, t1), nullptr);
  // The dialog opens again on what is left.
  form = Open(t1);
  EXPECT_EQ(Cell(RowOf(wouters), Col::colPunt), "");
  EXPECT_EQ(Cell(RowOf(dubois), Col::colAfwezig), "");
  EXPECT_EQ(Cell(RowOf(aerts), Col::colPunt), "7,5");
}

}  // namespace
}  // namespace notilo
