/*
 * Tests the conflict record for one local test column. The record publishes the column's code and
 * description as read-only properties and lets the user either rename the column or leave it out
 * of synchronising. IsValid then checks that choice. The fixture builds one group with two columns
 * in one subject and a third column in another subject, which shows that a new code only clashes
 * within the same subject.
 */
#include <gtest/gtest.h>

#include "server/mdlconflict.h"
#include "sync_fixture.h"

namespace notilo {
namespace {

class ToetsConflictTest : public SyncFixture {
protected:
  void SetUp() override {
    SyncFixture::SetUp();
    groep = AddGroep("3A");
    vak = groep->Vakken()->AddVak(true);
    vak->SetCode("WIS");
    // local is the column the conflict is about; T2 shares its subject and is the code a rename
    // must not take.
    local = AddColumn("T1", "Breuken", vak);
    AddColumn("T2", "Vergelijkingen", vak);
    TVak* frans = groep->Vakken()->AddVak(true);
    frans->SetCode("FR");
    // A column in a different subject, so reusing its code T3 passes validation in the table
    // below.
    AddColumn("T3", "Werkwoorden", frans);
    conflict = std::make_unique<TToetsConflict>(local);
  }
  TBaseToets* AddColumn(const std::string& code, const std::string& omschrijving, TVak* subject) {
    auto toets = std::make_unique<TIngaveToets>();
    toets->InitNew();
    TBaseToets* raw = toets.get();
    groep->Toetsen()->Add(std::move(toets));
    raw->SetGroep(groep);
    raw->SetVak(subject);
    raw->SetCode(code);
    raw->SetOmschrijving(omschrijving);
    return raw;
  }
  // Runs IsValid and keeps only the message texts, in order, so a test can compare them as one
  // vector.
  std::vector<std::string> Errors() {
    TtiObjectErrors errors;
    conflict->IsValid(errors);
    std::vector<std::string> texts;
    for (int i = 0; i < errors.Count(); ++i) texts.push_back(errors[i].ErrorMessage);
    return texts;
  }

  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TBaseToets* local = nullptr;
  std::unique_ptr<TToetsConflict> conflict;
};

TEST_F(ToetsConflictTest, PublishesTheLocalTest) {
  EXPECT_EQ(conflict->Properties().Get("ConflictCode").GetAsText(*conflict), "T1");
  EXPECT_EQ(conflict->Properties().Get("LocalDescription").GetAsText(*conflict), "Breuken");
  EXPECT_TRUE(conflict->Properties().Get("ConflictCode").ReadOnly());
  EXPECT_EQ(conflict->Properties().Names(),
            (std::vector<std::string>{"Action", "ConflictCode", "LocalDescription", "RemoteDescription", "NewCode",
                                      "DoNotSynchronize"}));
}

TEST_F(ToetsConflictTest, LeavingOutEmptiesTheNewCodeAndIsValid) {
  conflict->SetNewCode("T9");
  // Choosing the do-not-synchronise action sets the flag and discards the code set before it,
  // which leaves nothing to validate.
  conflict->SetAction(traDoNotSynchronize);
  EXPECT_TRUE(conflict->DoNotSynchronize());
  EXPECT_EQ(conflict->NewCode(), "");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ToetsConflictTest, ValidationTable) {
  struct Case {
    TToetsResolveAction action;
    bool doNotSynchronize;
    std::string newCode;
    std::vector<std::string> errors;
  };
  // Renaming to an empty code or to the column's own code is rejected, and t2 clashes with T2
  // despite the case. T3 lives in another subject and passes, and so does skipping with an empty
  // code.
  const Case cases[] = {
      {traDoRename, false, "", {"Toets niet synchroniseren, of hernoemen."}},
      {traDoRename, false, "T1", {"Toets niet synchroniseren, of hernoemen."}},
      {traDoRename, false, "t2", {"Nieuwe code \"t2\" bestaat reeds met omschrijving \"Vergelijkingen\""}},
      {traDoRename, false, "T3", {}},
      {traDoRename, false, "T9", {}},
      {traDoRename, true, "", {}},
  };
  for (const Case& c : cases) {
    // A fresh conflict per row, so the flag and code of the previous row do not carry over.
    conflict = std::make_unique<TToetsConflict>(local);
    conflict->SetDoNotSynchronize(c.doNotSynchronize);
    conflict->SetNewCode(c.newCode);
    conflict->SetAction(c.action);
    EXPECT_EQ(Errors(), c.errors) << c.newCode;
  }
}

TEST_F(ToetsConflictTest, LeavingOutIsRequiredWhenOnlyThatIsAllowed) {
  conflict->SetAction(traDoNotSynchronize);
  // Clearing the flag after choosing that action leaves a contradiction, which validation reports.
  conflict->SetDoNotSynchronize(false);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Deze toets kan niet gesynchroniseerd worden."});
}

}  // namespace
}  // namespace notilo
