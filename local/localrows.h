#pragma once
// The rows of a local gradebook file and the model objects they hold: reading
// a list or object the way the server's rows are read, and saving the changed
// objects of a tree in one transaction.
#include <cstdint>
#include <memory>
#include <string>

namespace notilo {

class TLocalDatabase;
class TtiObject;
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

class TLocalStore {
public:
  explicit TLocalStore(std::unique_ptr<TLocalDatabase> db);
  ~TLocalStore();
  TLocalStore(const TLocalStore&) = delete;
  TLocalStore& operator=(const TLocalStore&) = delete;

  TLocalDatabase& DB() { return *db_; }
  const std::string& FileName() const;
  // The ID of the file's gradebook row, made when the file has none.
  int64_t NotiloID();

  // Reads into the object or list the group runs on; false when this kind of
  // object is not stored.
  bool Read(TtiObject& visited);
  // Writes every object of the given kinds in the tree that awaits creation,
  // update or deletion, and the new objects they refer to, in one transaction.
  // On success deleted objects become posDeleted and the others posClean; on
  // failure nothing is written and every object keeps its ID and state.
  void Save(TtiObject& root, unsigned kinds);

private:
  std::unique_ptr<TLocalDatabase> db_;
  int64_t notiloID_ = 0;
};

// The store of the open local gradebook; nullptr when none is open.
TLocalStore* GLocalStore();
void SetGLocalStore(std::unique_ptr<TLocalStore> store);

}  // namespace notilo
