/*
 * Keeps records of named resources as JSON text in an SQLite file, and mirrors each resource in
 * memory once it is first read. Every public call takes the recursive mutex and works on the map
 * from Rows. Writes go to SQLite first, then to the map, and then drop the per-member indexes that
 * ForEachWhere builds when first asked for. New IDs come from the highest ID held, the highest
 * ever handed out (kept in last_ids) and an optional first ID per resource. Transaction wraps a
 * batch in BEGIN/COMMIT; on a throw it rolls back and empties the in-memory caches so they are
 * read from the file again.
 */
#include "tools/schoolserver/store.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <stdexcept>

#include <sqlite3.h>

#include "base/numconv.h"

namespace notilo::schoolserver {

namespace {

// The greatest ID: every whole number up to 2^53 is exact in a JSON number.
constexpr int64_t kMaxID = int64_t{1} << 53;

// Throws with SQLite's message when the SQL does not compile, so a returned statement is never
// null.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
  return stmt;
}

// A prepared statement that finalises itself, or one of the store's kept
// statements, which it leaves reset for the next use.
class TStatement {
public:
  // The first form prepares and later finalises its own statement; the second borrows one from
  // Kept and only resets it, so the kept statement stays usable.
  TStatement(sqlite3* db, const char* sql) : db_(db), stmt_(Prepare(db, sql)), owned_(true) {}
  TStatement(sqlite3* db, sqlite3_stmt* kept) : db_(db), stmt_(kept), owned_(false) {}
  ~TStatement() {
    if (owned_) {
      sqlite3_finalize(stmt_);
    } else {
      // Resets and unbinds even after Step threw, so the next user of the kept statement starts
      // clean.
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
    // record.dump() may go away right after the call.
    sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // True while a row is available.
  bool Step() {
    // Any other result, such as busy, constraint or I/O, becomes an exception carrying the
    // connection's last error.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  // A NULL column gives an empty string; the length is read after the text pointer so it counts
  // the bytes of that text, embedded zeros included.
  std::string Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_;
};

}  // namespace

TStore::TStore(const std::string& path) {
  // sqlite3_open can hand back a handle even when it fails, so the handle is closed before
  // throwing; a null handle means SQLite could not allocate one.
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("Cannot open database " + path + ": " + message);
  }
  // A stand-in for tests: speed matters more than surviving a power cut. The
  // file is the stand-in's alone while it runs, so it takes no lock per write.
  Exec("PRAGMA locking_mode=EXCLUSIVE");
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=OFF");
  // Room for every page of a large generated school (48,000 points take about
  // 10 MB), so that a write finds its page in memory instead of reading it.
  Exec("PRAGMA cache_size=-131072");
  // One row per (resource, id); body holds the whole record as JSON text, its ID member included.
  Exec("CREATE TABLE IF NOT EXISTS records (resource TEXT NOT NULL, id INTEGER NOT NULL, "
       "body TEXT NOT NULL, PRIMARY KEY (resource, id))");
  // last_ids outlives deletes, so an ID freed by deleting the last row is not handed out again
  // unless reuse is on.
  Exec("CREATE TABLE IF NOT EXISTS last_ids (resource TEXT PRIMARY KEY, last INTEGER NOT NULL)");
  // The AUTOINCREMENT seq gives the order in which uploads arrived, which Uploads reads back.
  Exec("CREATE TABLE IF NOT EXISTS uploads (seq INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)");
}

TStore::~TStore() {
  // Kept statements are finalised before the connection closes.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* TStore::Kept(const char* sql) {
  // operator[] adds a null entry on first use; if Prepare throws, the entry stays null and the
  // next call tries again.
  sqlite3_stmt*& stmt = statements_[sql];
  if (stmt == nullptr) stmt = Prepare(db_, sql);
  return stmt;
}

void TStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("SQLite: " + message);
  }
}

bool TStore::IsEmpty() {
  std::lock_guard lock(mutex_);
  // Counts only records; stored uploads do not make the store non-empty.
  TStatement st(db_, "SELECT COUNT(*) FROM records");
  st.Step();
  return st.Int(0) == 0;
}

TStore::TRows& TStore::Rows(const std::string& resource) {
  auto found = cache_.find(resource);
  if (found != cache_.end()) return found->second;
  // The entry is made before reading, so a resource with no rows is cached as an empty map and not
  // queried again. std::map references stay valid while other entries are added, so callers may
  // hold them.
  TRows& rows = cache_[resource];
  TStatement st(db_, "SELECT id, body FROM records WHERE resource = ?1");
  st.Bind(1, resource);
  while (st.Step()) rows.emplace(st.Int(0), json::parse(st.Text(1)));
  return rows;
}

std::vector<json> TStore::List(const std::string& resource) {
  std::lock_guard lock(mutex_);
  std::vector<json> rows;
  // The map is ordered by ID, so the copies come out in ID order.
  for (const auto& [id, record] : Rows(resource)) rows.push_back(record);
  return rows;
}

void TStore::ForEach(const std::string& resource, const std::function<bool(const json&)>& visit) {
  // The lock is held while visit runs, so other threads wait for the whole walk.
  std::lock_guard lock(mutex_);
  for (const auto& [id, record] : Rows(resource))
    if (!visit(record)) return;
}

int64_t TStore::MemberID(const json& record, const std::string& member) {
  const auto it = record.find(member);
  if (it == record.end()) return -1;
  // Examples: 12 and "12" give 12; 12.5, true, a missing member or a string TryStrToInt64 rejects
  // give -1.
  if (it->is_number_integer()) return it->get<int64_t>();
  int64_t id = -1;
  if (it->is_string() && TryStrToInt64(it->get<std::string>(), id)) return id;
  return -1;
}

void TStore::ForEachWhere(const std::string& resource, const std::string& member, int64_t value,
                          const std::function<void(const json&)>& visit) {
  std::lock_guard lock(mutex_);
  const TRows& rows = Rows(resource);
  const auto key = std::make_pair(resource, member);
  auto index = indexes_.find(key);
  if (index == indexes_.end()) {
    index = indexes_.emplace(key, TIndex()).first;
    // Built once per (resource, member) from every row; records without an ID in the member land
    // under -1. Each ID list is in ID order because rows is walked in order.
    for (const auto& [id, record] : rows) index->second[MemberID(record, member)].push_back(id);
  }
  const auto ids = index->second.find(value);
  if (ids == index->second.end()) return;
  // Every insert and delete drops the resource's indexes, so each listed ID is still in rows.
  for (int64_t id : ids->second) visit(rows.at(id));
}

void TStore::DropIndexes(const std::string& resource) {
  std::erase_if(indexes_, [&](const auto& entry) { return entry.first.first == resource; });
}

void TStore::DropIndexesChangedBy(const std::string& resource, const json& before, const json& after) {
  std::erase_if(indexes_, [&](const auto& entry) {
    const auto& [indexResource, member] = entry.first;
    // Example: an update that changes Name but keeps ClassID 4 keeps the ClassID index, since both
    // sides give 4.
    return indexResource == resource && MemberID(before, member) != MemberID(after, member);
  });
}

std::optional<json> TStore::Get(const std::string& resource, int64_t id) {
  std::lock_guard lock(mutex_);
  const TRows& rows = Rows(resource);
  const auto found = rows.find(id);
  if (found == rows.end()) return std::nullopt;
  return found->second;
}

int64_t& TStore::LastID(const std::string& resource) {
  const auto found = lastIDs_.find(resource);
  // Returns a reference into lastIDs_ so Insert can raise it in place; a resource missing from
  // last_ids starts at 0.
  if (found != lastIDs_.end()) return found->second;
  TStatement st(db_, "SELECT last FROM last_ids WHERE resource = ?1");
  st.Bind(1, resource);
  const int64_t last = st.Step() ? st.Int(0) : 0;
  return lastIDs_[resource] = last;
}

json TStore::Insert(const std::string& resource, json record) {
  std::lock_guard lock(mutex_);
  TRows& rows = Rows(resource);
  int64_t& last = LastID(resource);
  int64_t id = 0;
  // A positive integer ID from the caller is kept, and INSERT OR REPLACE then overwrites any
  // record with that ID; a text or non-positive ID is replaced.
  if (record.contains("ID") && record["ID"].is_number_integer()) id = record["ID"].get<int64_t>();
  if (id <= 0) {
    const int64_t highest = rows.empty() ? 0 : rows.rbegin()->first;
    // Example: highest 7, last 9, no first ID: 10 without reuse, 8 with reuse; with a first ID of
    // 2^31 set, 2^31 in both cases.
    const auto first = firstIDs_.find(resource);
    id = std::max<int64_t>((reuseIDs_ ? highest : std::max(highest, last)) + 1,
                           first != firstIDs_.end() ? first->second : 0);
    if (id > kMaxID) throw std::runtime_error("No free ID left for " + resource);
    record["ID"] = id;
  }
  // Database first: if Step throws, the map and indexes stay as they were.
  TStatement st(db_, Kept("INSERT OR REPLACE INTO records (resource, id, body) VALUES (?1, ?2, ?3)"));
  st.Bind(1, resource).Bind(2, id).Bind(3, record.dump());
  st.Step();
  // last only grows, both in the table and in the cached value.
  if (id > last) {
    TStatement kept(db_, Kept("INSERT OR REPLACE INTO last_ids (resource, last) VALUES (?1, ?2)"));
    kept.Bind(1, resource).Bind(2, id);
    kept.Step();
    last = id;
  }
  DropIndexes(resource);
  rows[id] = record;
  return record;
}

void TStore::SetFirstID(const std::string& resource, int64_t first) {
  std::lock_guard lock(mutex_);
  // Takes effect only for IDs that later inserts generate.
  firstIDs_[resource] = first;
}

TStore::TUpdate TStore::Update(const std::string& resource, int64_t id, const json& changes, std::string& text) {
  std::lock_guard lock(mutex_);
  TRows& rows = Rows(resource);
  const auto found = rows.find(id);
  if (found == rows.end()) return TUpdate::Missing;
  json& stored = found->second;
  bool same = true;
  // Unchanged needs every member but "ID" to already hold an equal value; an empty changes object,
  // or one holding only "ID", is Unchanged too and leaves text untouched.
  for (auto it = changes.begin(); same && it != changes.end(); ++it) {
    if (it.key() == "ID") continue;
    const auto member = stored.find(it.key());
    same = member != stored.end() && *member == it.value();
  }
  if (same) return TUpdate::Unchanged;
  // Works on a copy so stored still holds the old values for the index comparison below.
  json updated = stored;
  for (auto it = changes.begin(); it != changes.end(); ++it)
    if (it.key() != "ID") updated[it.key()] = it.value();
  text = updated.dump();
  TStatement st(db_, Kept("UPDATE records SET body = ?3 WHERE resource = ?1 AND id = ?2"));
  st.Bind(1, resource).Bind(2, id).Bind(3, text);
  st.Step();
  // Runs before the move, while stored is still the old record.
  DropIndexesChangedBy(resource, stored, updated);
  stored = std::move(updated);
  return TUpdate::Changed;
}

bool TStore::Delete(const std::string& resource, int64_t id) {
  std::lock_guard lock(mutex_);
  TStatement st(db_, Kept("DELETE FROM records WHERE resource = ?1 AND id = ?2"));
  st.Bind(1, resource).Bind(2, id);
  st.Step();
  // The indexes and the cache entry go whether or not a row existed; sqlite3_changes then tells
  // whether this DELETE removed one.
  DropIndexes(resource);
  Rows(resource).erase(id);
  return sqlite3_changes(db_) > 0;
}

void TStore::AddUpload(const json& record) {
  std::lock_guard lock(mutex_);
  TStatement st(db_, "INSERT INTO uploads (body) VALUES (?1)");
  st.Bind(1, record.dump());
  st.Step();
}

std::vector<json> TStore::Uploads() {
  std::lock_guard lock(mutex_);
  // Uploads come back in arrival order and are not cached.
  TStatement st(db_, "SELECT body FROM uploads ORDER BY seq");
  std::vector<json> rows;
  while (st.Step()) rows.push_back(json::parse(st.Text(0)));
  return rows;
}

void TStore::Transaction(const std::function<void()>& work) {
  // The mutex is recursive, so work may call Insert and the other locking methods on this thread
  // while the lock is held for the whole transaction.
  std::lock_guard lock(mutex_);
  Exec("BEGIN");
  try {
    work();
  } catch (...) {
    Exec("ROLLBACK");
    // The rolled-back writes had already reached the in-memory maps; emptying them makes Rows and
    // LastID read the file again.
    cache_.clear();
    indexes_.clear();
    lastIDs_.clear();
    throw;
  }
  Exec("COMMIT");
}

}  // namespace notilo::schoolserver
