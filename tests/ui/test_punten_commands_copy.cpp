// Copying entered columns from the points window: the test selection offers
// the entered columns of the subject, the ticked ones go to the copy dialog,
// and the copies reach their groups and the server.
#include <QPushButton>

#include "core/mdldisplay_leden.h"
#include "core/mdlunsaved.h"
#include "tests/ui/commands_fixture.h"
#include "ui/binding/checklistbox.h"
#include "ui/punten/dlgcopykolom.h"
#include "ui/punten/dlgselecttests.h"
#include "ui/punten/frmpunten.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

class CopyCommandTest : public CommandsTest {
protected:
  // Requests that change something on the server.
  Strings Writes() {
    Strings writes;
    for (const std::string& request : RESTRequests())
      if (request.rfind("GET ", 0) != 0) writes.push_back(request);
    return writes;
  }
};

TEST_F(CopyCommandTest, TheTickedEnteredColumnsAreCopiedIntoTheTickedSubjects) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* b = Groep("3B");
  SelectToets(Toets("T1"));
  ClearRequests();

  Strings offered;
  WhenModal<TSelectTestsForm>([&](TSelectTestsForm& d) {
    for (int i = 0; i < d.CLBToetsen()->Count(); ++i)
      offered.push_back(static_cast<TBaseToets*>(d.CLBToetsen()->ItemObject(i))->Code());
    d.CLBToetsen()->SetChecked(1, true);
    Click(d.BOK());
  });
  WhenModal<TCopyKolomDialog>([&](TCopyKolomDialog& d) {
    for (TtiObject* item : *d.Groepen()) {
      auto* node = static_cast<TDisplaySelectGroep*>(item);
      if (node->GetGroep() == b) d.Mediator()->ToggleNode(*node->Vakken().GetItems(0));
    }
    Click(d.BAanmaken());
  });
  Answer(mrOK);
  Trigger(f.ACopyIngaveToets);

  EXPECT_EQ(offered, (Strings{"T1", "T2"}));
  EXPECT_EQ(MessageTexts(), Strings{"De toetsen is aangemaakt in de aangeduide vak/groep combinaties."});
  EXPECT_EQ(Writes(), Strings{"POST notilotoets"});
  ASSERT_EQ(b->Toetsen()->Count(), 1);
  const TBaseToets* copy = b->Toetsen()->GetItems(0);
  EXPECT_EQ(copy->Code(), "T2");
  EXPECT_EQ(copy->Vak(), Vak(b, "Geschiedenis"));
  EXPECT_NE(copy, Toets("T2"));
  // The window's subject is untouched.
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2", "TOT"}));
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2", "TOT"}));
}

TEST_F(CopyCommandTest, CancellingTheSelectionCopiesNothing) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  SelectToets(Toets("T1"));
  ClearRequests();
  WhenModal<TSelectTestsForm>([](TSelectTestsForm& d) {
    d.CLBToetsen()->SetChecked(0, true);
    Click(d.BCancel());
  });
  Trigger(f.ACopyIngaveToets);
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Groep("3B")->Toetsen()->Count(), 0);
}

// A subject whose delete awaits the store, and every subject of a group
// whose delete does, is not offered to copy a column into.
TEST_F(CopyCommandTest, NoSubjectOrGroupAwaitingItsDeletionIsOfferedAsATarget) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TGroep* b = Groep("3B");
  // Every list read already, as after a while of work: the dialog reads none.
  for (TtiObject* item : *GNotilo()->Groepen()) {
    auto* groep = static_cast<TGroep*>(item);
    if (groep->Vakken()->ObjectState() != posClean) groep->Vakken()->Read();
    if (groep->Toetsen()->ObjectState() != posClean) groep->Toetsen()->Read();
  }
  // Frans's delete and the whole of 3B's wait for the store.
  Vak(a, "Frans")->SetObjectState(posDelete);
  SelectToets(Toets("T1"));
  Strings offered;
  auto copyDialog = [&](TCopyKolomDialog& d) {
    offered.clear();
    for (TtiObject* item : *d.Groepen()) {
      auto* node = static_cast<TDisplaySelectGroep*>(item);
      for (int v = 0; v < node->Vakken().Count(); ++v)
        offered.push_back(node->GetOmschrijving() + " / " + node->Vakken().GetItems(v)->GetOmschrijving());
    }
    Click(d.BSluiten());
  };
  auto select = [](TSelectTestsForm& d) {
    d.CLBToetsen()->SetChecked(0, true);
    Click(d.BOK());
  };
  WhenModal<TSelectTestsForm>(select);
  WhenModal<TCopyKolomDialog>(copyDialog);
  Trigger(f.ACopyIngaveToets);
  ASSERT_FALSE(offered.empty());
  const std::string all = ShortNameList(offered, 9, "; ");
  EXPECT_NE(all.find("Geschiedenis"), std::string::npos) << all;
  EXPECT_EQ(all.find("Frans"), std::string::npos) << all;

  b->SetObjectState(posDelete);
  WhenModal<TSelectTestsForm>(select);
  WhenModal<TCopyKolomDialog>(copyDialog);
  Trigger(f.ACopyIngaveToets);
  const std::string left = ShortNameList(offered, 9, "; ");
  EXPECT_EQ(left.find("Geschiedenis"), std::string::npos) << left;
  EXPECT_EQ(left.find("Frans"), std::string::npos) << left;
  Vak(a, "Frans")->SetObjectState(posClean);
  b->SetObjectState(posClean);
}

}  // namespace
}  // namespace notilo
