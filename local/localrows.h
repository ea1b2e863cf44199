#pragma once
// The rows of a local gradebook file and the model objects they hold: reading
// a list or object the way the server's rows are read, and saving the changed
// objects of a tree in one transaction.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "opf/tiobject.h"

namespace notilo {

class TBasePunt;
class TLocalDatabase;
class TNotilo;

// What a save writes, by the kind of object.
enum TLocalKind : unsigned {
  lkNone = 0,
  lkNotilo = 1u << 0,
  lkConfiguratie = 1u << 1,
  lkKleur = 1u << 2,
  lkAfwezigCode = 1u << 3,
  lkTypeBeoordeling = 1u << 4,
  lkPersoon = 1u << 5,
  lkGroep = 1u << 6,
  lkLid = 1u << 7,
  lkVak = 1u << 8,
  lkToets = 1u << 9,
  lkPunt = 1u << 10,
  lkBron = 1u << 11,
  lkCodes = lkKleur | lkAfwezigCode | lkTypeBeoordeling,
  lkAll = 0xFFFu
};

// The kind an object or a list of such objects is saved as; lkNone for the rest.
unsigned LocalKindOf(const TtiObject& obj);

// Rows that hold a point a second time (same pupil and column), by the ID of
// the row read as the point.
using TSpareRows = std::unordered_map<int64_t, std::vector<int64_t>>;

// The saves of one teacher action go into one transaction: the first save
// begins it, and it is committed when the action is over (CommitAction), so
// a kill at any moment leaves all of it or none. Inside it every object is
// written under a savepoint of its own, so a failing object takes only its own
// write back. Without an action bracket (SetLocalCommitsAtIdle false) every
// save commits at once.
class TLocalStore : private TtiObserver {
public:
  explicit TLocalStore(std::unique_ptr<TLocalDatabase> db);
  ~TLocalStore() override;
  TLocalStore(const TLocalStore&) = delete;
  TLocalStore& operator=(const TLocalStore&) = delete;

  TLocalDatabase& DB() { return *db_; }
  const std::string& FileName() const;
  // The ID of the file's gradebook row, made when the file has none.
  int64_t NotiloID();

  // Reads into the object or list the group runs on; false when this kind of
  // object is not stored. Rows that hold the same point twice are read as one,
  // the row with the lowest ID.
  bool Read(TtiObject& visited);
  // Writes every object of the given kinds in the tree that awaits creation,
  // update or deletion, and the new objects they refer to, into the action's
  // transaction: deletions first, then the others, an object after those it
  // refers to. Each object written becomes posDeleted or posClean and settles
  // as stored. The first object that fails gets back the ID and state it had
  // before this save, settles as not stored, and the failure is raised; the
  // objects after it are not tried. When the failure took the whole
  // transaction with it, every object of the action goes back as after a
  // failed commit.
  void Save(TtiObject& root, unsigned kinds);
  // Commits the open action and empties the journal; a failing commit rolls
  // the action back, gives every object saved in it the ID and state it had
  // before the action, settles it as not stored and is raised.
  void CommitAction();
  bool ActionOpen() const { return actionOpen_; }

private:
  struct TBefore {
    TPerObjectState state;
    std::string oid;
  };
  struct TWork;
  void Update(TtiObject* subject, TNotifyOperation operation) override;
  void remember(TtiObject* obj, TPerObjectState state, const std::string& oid);
  void forgetAll();
  void beginAction();
  // Removes the rows that held the point of the ID a second time.
  void deleteSpareRows(int64_t id);
  // The point just written holds its pupil's row in its column: another
  // point of that pair awaiting its deletion has it done.
  void settleReplacedDeletions(const TBasePunt& punt);
  // Writes one object of a save; raises ELocalStore when it fails. True when
  // a point went into a row of its pupil and column that had another ID.
  bool write(const TWork& w, int64_t notiloID);
  // Rolls the open action back and gives its objects their states back.
  void rollbackAction() noexcept;

  std::unique_ptr<TLocalDatabase> db_;
  int64_t notiloID_ = 0;
  bool actionOpen_ = false;
  // The next ID the open action gives out, and the one it began with.
  int64_t nextID_ = 0;
  int64_t firstID_ = 0;
  TSpareRows spares_;
  // The objects saved in the open action, with what they were before it.
  std::unordered_map<TtiObject*, TBefore> saved_;
};

// True in the running program: saves wait for CommitLocalAction, which the
// program calls when the event loop has nothing left to do.
void SetLocalCommitsAtIdle(bool value);
bool LocalCommitsAtIdle();
// Commits the open action of the open gradebook's store, if any.
void CommitLocalAction();

// The store of the open local gradebook; nullptr when none is open.
TLocalStore* GLocalStore();
void SetGLocalStore(std::unique_ptr<TLocalStore> store);

}  // namespace notilo
