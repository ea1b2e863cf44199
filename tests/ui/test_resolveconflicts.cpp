// The test-conflict dialog: stepping through the conflicts, checks on moving
// and on OK, the counter and the OK/Cancel panel.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "server/mdlconflict.h"
#include "tests/ui/binding_fixture.h"
#include "ui/common/actions.h"
#include "ui/main/frmresolveconflicts.h"

namespace notilo::testing {
namespace {

class ResolveConflictsTest : public BindingTest {
protected:
  // Every test starts from the gradebook that MakeGradebook builds. The conflicts member collects
  // the conflicts that each form is given.
  void SetUp() override {
    BindingTest::SetUp();
    MakeGradebook();
  }
  // A conflict over a local test with the code, coming from the server as `remote`.
  TToetsConflict* AddConflict(const std::string& code, const std::string& remote) {
    // The local test's description is "Toets " plus the code, as the form shows it with "Toets
    // T1".
    TIngaveToets* local = AddIngave(code, 20);
    auto conflict = std::make_unique<TToetsConflict>(local);
    conflict->SetRemoteDescription(remote);
    // The raw pointer is taken before the move, so callers can still set a new code or an action
    // on the conflict that the list now owns.
    TToetsConflict* raw = conflict.get();
    conflicts.Add(std::move(conflict));
    return raw;
  }
  bool Enabled(QAction* action) {
    // Pending action updates are flushed first, so isEnabled reflects the form's current position
    // and not an earlier one.
    FlushActionUpdates();
    return action->isEnabled();
  }
  TToetsConflictList conflicts;
};

TEST_F(ResolveConflictsTest, StepsThroughTheConflictsShowingEach) {
  TToetsConflict* first = AddConflict("T1", "Toets van de server");
  TToetsConflict* second = AddConflict("T2", "Taak van de server");
  TToetsConflict* third = AddConflict("T3", "Examen van de server");
  first->SetNewCode("T1B");
  third->SetNewCode("T3B");
  // Marking the second conflict as not to be synchronised makes it show with the checkbox ticked
  // and the new-code field disabled.
  second->SetAction(traDoNotSynchronize);
  TResolveToetsConflictForm form;
  form.SetConflicts(&conflicts);

  EXPECT_EQ(form.windowTitle(), "Conflicterende toetsen gevonden");
  EXPECT_EQ(form.objectName(), "ResolveToetsConflictForm");
  EXPECT_EQ(form.LToetsCount()->text(), "Conflict 1 van 3");
  EXPECT_EQ(form.LConflictCode()->text(), "T1");
  EXPECT_EQ(form.LLocalDescription()->text(), "Toets T1");
  EXPECT_EQ(form.LRemoteDescription()->text(), "Toets van de server");
  EXPECT_EQ(form.ENewCode()->text(), "T1B");
  EXPECT_FALSE(Enabled(form.APrevious()));
  EXPECT_TRUE(Enabled(form.ANext()));
  // Before the last conflict only Cancel is offered; OK stays hidden.
  EXPECT_TRUE(form.OKButton()->isHidden());
  EXPECT_FALSE(form.CancelButton()->isHidden());

  form.ANext()->trigger();
  EXPECT_EQ(form.LToetsCount()->text(), "Conflict 2 van 3");
  EXPECT_EQ(form.LConflictCode()->text(), "T2");
  EXPECT_TRUE(form.CBNietSynchroniseren()->isChecked());
  EXPECT_FALSE(form.ENewCode()->isEnabled());
  EXPECT_TRUE(Enabled(form.APrevious()));

  form.ANext()->trigger();
  EXPECT_EQ(form.LToetsCount()->text(), "Conflict 3 van 3");
  EXPECT_FALSE(Enabled(form.ANext()));
  EXPECT_FALSE(form.OKButton()->isHidden());

  form.APrevious()->trigger();
  // Positions count from 0, so the second conflict is 1. Stepping back from the last conflict
  // hides OK again.
  EXPECT_EQ(form.Position(), 1);
  EXPECT_TRUE(form.OKButton()->isHidden());
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(ResolveConflictsTest, AnInvalidConflictStaysWithItsMessage) {
  AddConflict("T1", "Server");
  AddConflict("T2", "Server");
  TResolveToetsConflictForm form;
  form.SetConflicts(&conflicts);

  // Answer supplies the reply to the coming message box. A conflict with neither a new code nor
  // the checkbox ticked is refused, and the form stays at position 0.
  Answer(mrOK);
  form.ANext()->trigger();
  EXPECT_EQ(form.Position(), 0);
  EXPECT_EQ(form.LToetsCount()->text(), "Conflict 1 van 2");
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "Toets niet synchroniseren, of hernoemen.");

  // A code another test of the group already uses is refused too.
  QTest::keyClicks(form.ENewCode(), "T2");
  Answer(mrOK);
  form.ANext()->trigger();
  EXPECT_EQ(form.Position(), 0);
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[1], "Nieuwe code \"T2\" bestaat reeds met omschrijving \"Toets T2\"");

  form.ENewCode()->clear();
  QTest::keyClicks(form.ENewCode(), "T1N");
  // With a free code no message is asked, the form moves on, and the typed code is stored on the
  // first conflict.
  form.ANext()->trigger();
  EXPECT_EQ(form.Position(), 1);
  EXPECT_EQ(conflicts.GetItems(0)->NewCode(), "T1N");

  // OK checks the last conflict as well.
  Answer(mrOK);
  // OK also checks the last conflict. With neither a code nor the box it shows a third message,
  // and the result stays Rejected.
  form.OKButton()->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(MessageTexts().size(), 3u);
  // Ticking the checkbox makes the last conflict valid, so the next OK accepts and the conflict is
  // marked not to synchronise.
  form.CBNietSynchroniseren()->click();
  form.OKButton()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(conflicts.GetItems(1)->DoNotSynchronize());
}

TEST_F(ResolveConflictsTest, OneConflictOffersOKAtOnce) {
  AddConflict("T1", "Server");
  TResolveToetsConflictForm form;
  form.SetConflicts(&conflicts);
  EXPECT_EQ(form.LToetsCount()->text(), "Conflict 1 van 1");
  EXPECT_FALSE(Enabled(form.APrevious()));
  EXPECT_FALSE(Enabled(form.ANext()));
  EXPECT_FALSE(form.OKButton()->isHidden());
  EXPECT_TRUE(form.OKButton()->isDefault());
}

TEST_F(ResolveConflictsTest, TheNewCodeTakesAtMostTenCharacters) {
  AddConflict("T1", "Server");
  TResolveToetsConflictForm form;
  form.SetConflicts(&conflicts);
  // Eleven letters are typed; the field keeps ten, and the conflict receives the same ten.
  QTest::keyClicks(form.ENewCode(), "ABCDEFGHIJK");
  EXPECT_EQ(form.ENewCode()->text(), "ABCDEFGHIJ");
  EXPECT_EQ(conflicts.GetItems(0)->NewCode(), "ABCDEFGHIJ");
}

TEST_F(ResolveConflictsTest, CancelKeepsWhatWasChangedWithoutChecks) {
  AddConflict("T1", "Server");
  AddConflict("T2", "Server");
  TResolveToetsConflictForm form;
  form.SetConflicts(&conflicts);
  QTest::keyClicks(form.ENewCode(), "X");
  // Cancel closes without checking anything, so the typed "X" stays on the first conflict and no
  // message is asked.
  form.CancelButton()->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(conflicts.GetItems(0)->NewCode(), "X");
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(ResolveConflictsTest, TheShowRoutineReportsOK) {
  // With an empty list the routine answers true without needing a click.
  EXPECT_TRUE(ShowResolveToetsConflicts(&conflicts));
  AddConflict("T1", "Server")->SetNewCode("T9");
  // The single shot runs once the modal loop has started. It finds the form as the active modal
  // widget and clicks OK, so the routine returns true; the Cancel click in the second shot makes
  // it return false.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TResolveToetsConflictForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->OKButton()->click();
  });
  EXPECT_TRUE(ShowResolveToetsConflicts(&conflicts));
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TResolveToetsConflictForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->CancelButton()->click();
  });
  EXPECT_FALSE(ShowResolveToetsConflicts(&conflicts));
}

}  // namespace
}  // namespace notilo::testing
