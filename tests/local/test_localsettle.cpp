// What the local store says of each save is what the file holds: a failing
// object save takes back that object alone, a failed commit puts the whole
// action back to awaiting its save, one pupil has one point per column in the
// file, and new IDs are above every ID the file holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "core/config.h"
#include "core/mdlunsaved.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "local_class.h"
#include "local_fixture.h"
#include "fulldisk.h"
#include "tests/support/soundfile.h"

namespace notilo {
namespace {

using ::testing::HasSubstr;

constexpr int kPupils = 3;

// A number asked through the store's own connection, which sees the open action.
int64_t AskStore(const std::string& sql) {
  sqlite3_stmt* q = nullptr;
  int64_t result = -1;
  if (sqlite3_prepare_v2(GLocalStore()->DB().Handle(), sql.c_str(), -1, &q, nullptr) == SQLITE_OK &&
      sqlite3_step(q) == SQLITE_ROW)
    result = sqlite3_column_int64(q, 0);
  else
    ADD_FAILURE() << sql;
  sqlite3_finalize(q);
  return result;
}

class LocalSettleTest : public LocalFixture {
protected:
  void TearDown() override {
    SetLocalCommitsAtIdle(false);
    LocalFixture::TearDown();
  }

  // A class of three pupils with columns T1 and T2, saved in a new file.
  void MakeClass(const std::string& name) {
    file = File(name + ".ovn");
    pupils.clear();
    TNotilo& notilo = Open(file);
    t1 = AddClassWithOneTest(notilo, kPupils, "WIS", "T1");
    auto* groep = static_cast<TGroep*>(notilo.Groepen()->Items(0));
    auto owned = std::make_unique<TIngaveToets>();
    t2 = owned.get();
    groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
    t2->InitNew();
    t2->SetGroep(groep);
    t2->SetVak(t1->Vak());
    t2->SetCode("T2");
    t2->SetValueType(vtNumerical);
    t2->SetMaximum(TFixed::FromInt(20));
    SaveAll();
    for (TtiObject* item : *notilo.Leerlingen()) pupils.push_back(static_cast<TLeerling*>(item));
  }

  TBasePunt* NewPoint(TLeerling* leerling, TIngaveToets* toets, int value) {
    TBasePunt* punt = GNotilo()->Punten()->AddPunt(toets, true);
    punt->SetLeerling(leerling);
    punt->GetValue()->SetAsFloat(TFixed::FromInt(value));
    return punt;
  }

  // What a closed file must always be: sound, its references kept, one point
  // per pupil and column.
  void ExpectSoundFile() {
    testing::ExpectSoundGradebookFile([this](const std::string& sql) { return Count(file, sql); });
  }

  int RowsOf(const TBasePunt* punt) {
    return Count(file, "SELECT count(*) FROM NotiloPunt WHERE PersoonID = " + punt->Leerling()->OID().AsString() +
                             " AND ToetsID = " + punt->Toets()->OID().AsString());
  }

  std::string file;
  TIngaveToets* t1 = nullptr;
  TIngaveToets* t2 = nullptr;
  std::vector<TLeerling*> pupils;
};

// One teacher action of three point saves (an entry of new points in T1, or
// the deletion of the three stored points), each fault placed once; what the
// store said of each point is what the file holds after the commit, and what
// it did not store awaits its save with what it had before.
TEST_F(LocalSettleTest, EachObjectSaveOfAnActionIsSettledByWhatTheFileHolds) {
  enum TFault { fTrigger, fUsedID, fPupilGone, fFullDisk, fCommit, fFullAtCommit };
  struct TCase {
    const char* name;
    bool entry;
    TFault fault;
    std::vector<bool> returned;  // per point's save
    std::vector<bool> stored;    // per point, after the commit
  };
  const TCase cases[] = {
      {"entry, the third insert refused", true, fTrigger, {true, true, false}, {true, true, false}},
      {"entry, the third ID already used", true, fUsedID, {true, true, false}, {true, true, false}},
      {"entry, the third pupil's row gone", true, fPupilGone, {true, true, false}, {true, true, false}},
      // SQLite gives up the whole transaction when the disk is full.
      {"entry, the disk full at the third", true, fFullDisk, {true, true, false}, {false, false, false}},
      {"entry, the commit fails", true, fCommit, {true, true, true}, {false, false, false}},
      {"entry, the disk full at the commit", true, fFullAtCommit, {true, true, true}, {false, false, false}},
      {"delete, the third refused", false, fTrigger, {true, true, false}, {true, true, false}},
      {"delete, the commit fails", false, fCommit, {true, true, true}, {false, false, false}},
      {"delete, the disk full at the commit", false, fFullAtCommit, {true, true, true}, {false, false, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeClass(std::to_string(&c - cases));
    std::vector<TBasePunt*> punten;
    for (int i = 0; i < kPupils; ++i) punten.push_back(NewPoint(pupils[static_cast<size_t>(i)], t1, 10 + i));
    if (!c.entry) {
      SaveAll();
      for (TBasePunt* punt : punten) punt->SetDeleted(true);
    }
    const std::string third = pupils[2]->OID().AsString();
    if (c.fault == fTrigger)
      GLocalStore()->DB().Exec(std::string("CREATE TRIGGER stop BEFORE ") + (c.entry ? "INSERT" : "DELETE") +
                               " ON NotiloPunt WHEN " + (c.entry ? "NEW" : "OLD") + ".PersoonID = " + third +
                               " BEGIN SELECT RAISE(ABORT, 'geweigerd'); END");
    if (c.fault == fPupilGone) GLocalStore()->DB().Exec("DELETE FROM notilopersoon WHERE ID = " + third);
    if (c.fault == fFullDisk) {
      punten[2]->SetCommentaar(std::string(20000, 'x'));
      GLocalStore()->DB().Exec("PRAGMA max_page_count = " + std::to_string(AskStore("PRAGMA page_count") + 1));
    }
    const std::vector<std::string> oids = {punten[0]->OID().AsString(), punten[1]->OID().AsString(),
                                           punten[2]->OID().AsString()};

    SetLocalCommitsAtIdle(true);
    std::vector<bool> returned;
    for (TBasePunt* punt : punten) {
      try {
        punt->Save();
        returned.push_back(true);
      } catch (const ELocalStore& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Bewaren in notiloje"));
        returned.push_back(false);
      }
      // Someone else's row takes the ID the third point is given next.
      if (c.fault == fUsedID && punt == punten[0])
        GLocalStore()->DB().Exec("INSERT INTO NotiloPunt (ID, PersoonID, ToetsID, EmptyValue) VALUES (" +
                                 std::to_string(AskStore("SELECT max(ID) FROM NotiloPunt") + 2) + ", " + third +
                                 ", " + t2->OID().AsString() + ", 1)");
    }
    // A reference broken behind the store's back fails the commit itself.
    if (c.fault == fCommit)
      GLocalStore()->DB().Exec("INSERT INTO NotiloLid (ID, GroepID, PersoonID) VALUES (999999, 999998, 999997)");
    bool committed = true;
    try {
      const std::unique_ptr<testing::TFullDisk> full =
          c.fault == fFullAtCommit ? std::make_unique<testing::TFullDisk>(file + "-wal") : nullptr;
      CommitLocalAction();
    } catch (const ELocalStore& e) {
      EXPECT_THAT(e.Message(), HasSubstr("Bewaren in notiloje"));
      committed = false;
    }
    EXPECT_EQ(committed, c.fault != fCommit && c.fault != fFullAtCommit);
    SetLocalCommitsAtIdle(false);
    // What was not stored makes closing ask.
    EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));

    for (size_t i = 0; i < punten.size(); ++i) {
      SCOPED_TRACE(i);
      TBasePunt* punt = punten[i];
      EXPECT_EQ(returned[i], c.returned[i]);
      if (c.stored[i]) {
        EXPECT_EQ(punt->SaveOutcome(), soStored);
        EXPECT_EQ(punt->ObjectState(), c.entry ? posClean : posDeleted);
        EXPECT_EQ(RowsOf(punt), c.entry ? 1 : 0);
      } else {
        EXPECT_EQ(punt->SaveOutcome(), soNotStored);
        EXPECT_EQ(punt->ObjectState(), c.entry ? posCreate : posDelete);
        EXPECT_EQ(RowsOf(punt), c.entry ? 0 : 1);
        if (c.entry) {
          EXPECT_EQ(punt->OID().AsString(), oids[i]);
        }
      }
    }
    // What awaits its save is stored by the next save once the fault is gone.
    GLocalStore()->DB().Exec("DROP TRIGGER IF EXISTS stop; PRAGMA max_page_count = 1073741823");
    if (c.fault == fPupilGone) {
      pupils[2]->MarkDirty();
      pupils[2]->Save();
    }
    for (TBasePunt* punt : punten)
      if (punt->Dirty()) punt->Save();
    for (TBasePunt* punt : punten) EXPECT_EQ(RowsOf(punt), c.entry ? 1 : 0);
    ExpectSoundFile();
    Close();
  }
}

// A file that holds one pupil's point in a column twice (written by another
// program, or before the store kept them apart) is read as one point, and the
// point's next save leaves one row, or none when the point is deleted.
TEST_F(LocalSettleTest, APointTheFileHoldsTwiceIsReadAsOneAndItsSaveLeavesOneRow) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "changed");
    MakeClass(deleted ? "deleted" : "changed");
    TBasePunt* punt = NewPoint(pupils[0], t1, 12);
    SaveAll();
    const std::string id = punt->OID().AsString();
    const std::string pair = punt->Leerling()->OID().AsString() + ", " + t1->OID().AsString();
    Close();
    ExecOn(file, "INSERT INTO NotiloPunt (ID, PersoonID, ToetsID, EmptyValue, Numeriek) VALUES (5000, " + pair +
                       ", 0, 5)");

    TNotilo& notilo = Open(file, false);
    auto* groep = static_cast<TGroep*>(notilo.Groepen()->Items(0));
    groep->Leden()->Read();
    groep->Toetsen()->Read();
    groep->Punten()->Read();
    ASSERT_EQ(groep->Punten()->Count(), 1);
    TBasePunt* read = static_cast<TBasePunt*>(groep->Punten()->Items(0));
    EXPECT_EQ(read->OID().AsString(), id);
    EXPECT_EQ(read->GetValue()->GetAsFloat(), TFixed::FromInt(12));
    if (deleted) {
      read->SetDeleted(true);
    } else {
      read->GetValue()->SetAsFloat(TFixed::FromInt(14));
      read->MarkDirty();
    }
    read->Save();
    EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt"), deleted ? 0 : 1);
    EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt WHERE ID = " + id + " AND Numeriek = 14"),
              deleted ? 0 : 1);
    ExpectSoundFile();
    Close();
  }
}

// A point whose create is to be looked up (the points entry's Annuleren after
// it was stored), and a new point for a pupil and column the file already has
// a row for, go into that row.
TEST_F(LocalSettleTest, ANewPointForAPairTheFileHoldsGoesIntoItsRow) {
  MakeClass("paar");
  TBasePunt* punt = NewPoint(pupils[0], t1, 12);
  punt->Save();
  const std::string id = punt->OID().AsString();

  punt->SetObjectState(posCreate);
  punt->SetCreateOutcomeUnknown(true);
  punt->GetValue()->SetAsFloat(TFixed::FromInt(7));
  punt->Save();
  EXPECT_EQ(punt->ObjectState(), posClean);
  EXPECT_EQ(punt->SaveOutcome(), soStored);
  EXPECT_EQ(punt->OID().AsString(), id);

  // Another object for the same pupil and column.
  TBasePunt* again = NewPoint(pupils[0], t1, 9);
  again->Save();
  EXPECT_EQ(again->OID().AsString(), id);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt"), 1);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt WHERE Numeriek = 9"), 1);
  ExpectSoundFile();
}

// A point whose deletion was stored and then taken back by a failed commit
// keeps its row in the file; a new point typed for the same pupil and column
// goes into that row, and the deletion counts as done with it: it is never
// written afterwards, so the new point stays. When the commit of the new
// point fails too, both go back and the next save stores them in turn.
TEST_F(LocalSettleTest, ANewPointTakesOverTheRowOfAPointAwaitingItsDeletion) {
  for (const bool secondCommitFails : {false, true}) {
    SCOPED_TRACE(secondCommitFails ? "the new point's commit fails" : "the new point is committed");
    MakeClass(secondCommitFails ? "twee" : "een");
    TBasePunt* old = NewPoint(pupils[1], t1, 8);
    SaveAll();
    const std::string oldID = old->OID().AsString();

    SetLocalCommitsAtIdle(true);
    old->SetDeleted(true);
    old->Save();
    EXPECT_EQ(old->ObjectState(), posDeleted);
    {
      testing::TFullDisk full(file + "-wal");
      EXPECT_THROW(CommitLocalAction(), ELocalStore);
    }
    ASSERT_EQ(old->ObjectState(), posDelete);
    ASSERT_EQ(RowsOf(old), 1);

    TBasePunt* typed = NewPoint(pupils[1], t1, 9);
    typed->Save();
    EXPECT_EQ(typed->OID().AsString(), oldID);
    EXPECT_EQ(old->ObjectState(), posDeleted);
    EXPECT_EQ(old->SaveOutcome(), soStored);
    if (secondCommitFails) {
      {
        testing::TFullDisk full(file + "-wal");
        EXPECT_THROW(CommitLocalAction(), ELocalStore);
      }
      EXPECT_EQ(old->ObjectState(), posDelete);
      EXPECT_EQ(old->SaveOutcome(), soNotStored);
      EXPECT_EQ(typed->ObjectState(), posCreate);
      EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));
    } else {
      EXPECT_NO_THROW(CommitLocalAction());
      EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    }
    SetLocalCommitsAtIdle(false);
    SaveAll();
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    EXPECT_EQ(old->ObjectState(), posDeleted);
    EXPECT_EQ(typed->ObjectState(), posClean);
    EXPECT_EQ(RowsOf(typed), 1);
    EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt WHERE ID = " + typed->OID().AsString() +
                              " AND Numeriek = 9"),
              1);
    ExpectSoundFile();
    Close();
  }
}

// The next ID is above every ID of every table, whatever the counter or the
// gradebook row say.
TEST_F(LocalSettleTest, NewRowsGetIDsAboveEveryRowOfTheFile) {
  struct TCase {
    const char* name;
    const char* sql;
  };
  const TCase cases[] = {
      {"gradebook row removed", "DELETE FROM notilo"},
      {"counter emptied", "DELETE FROM id_sequence"},
      {"counter behind", "UPDATE id_sequence SET NextID = 2"},
      {"version 0 without counter", "UPDATE schema_version SET Version = 0; DELETE FROM id_sequence"},
  };
  const char* const kAllIDs =
      "SELECT ID FROM notilo UNION ALL SELECT ID FROM NotiloParameter UNION ALL SELECT ID FROM notilopersoon "
      "UNION ALL SELECT ID FROM notilogroep UNION ALL SELECT ID FROM NotiloLid UNION ALL SELECT ID FROM notilovak "
      "UNION ALL SELECT ID FROM notilotoets UNION ALL SELECT ID FROM NotiloPunt UNION ALL SELECT ID FROM notilobron";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeClass(std::to_string(&c - cases));
    Close();
    ExecOn(file, c.sql);

    TNotilo& notilo = Open(file, false);
    auto* groep = static_cast<TGroep*>(notilo.Groepen()->Items(0));
    groep->Leden()->Read();
    groep->Toetsen()->Read();
    auto* toets = static_cast<TIngaveToets*>(groep->Toetsen()->Items(0));
    SetLocalCommitsAtIdle(true);
    for (TtiObject* item : *notilo.Leerlingen()) {
      TBasePunt* punt = NewPoint(static_cast<TLeerling*>(item), toets, 8);
      EXPECT_NO_THROW(punt->Save());
      EXPECT_EQ(punt->SaveOutcome(), soStored);
    }
    EXPECT_NO_THROW(CommitLocalAction());
    SetLocalCommitsAtIdle(false);
    EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt"), kPupils);
    EXPECT_EQ(Count(file, std::string("SELECT count(*) FROM (SELECT ID FROM (") + kAllIDs +
                                ") GROUP BY ID HAVING count(*) > 1)"),
              0);
    EXPECT_EQ(Count(file, std::string("SELECT (SELECT max(NextID) FROM id_sequence) > (SELECT max(ID) FROM (") +
                                kAllIDs + "))"),
              1);
    ExpectSoundFile();
    Close();
  }
}

}  // namespace
}  // namespace notilo
