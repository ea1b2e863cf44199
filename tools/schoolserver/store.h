#pragma once
// The stand-in's storage: every record of every resource as a JSON text in
// one SQLite table, keyed by resource and ID. Like a database's identity
// column it never hands out an ID twice, unless told to reuse them.
#include <cstdint>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace notilo::schoolserver {

using json = nlohmann::json;

class TStore {
public:
  // Opens (and creates when missing) the database file.
  explicit TStore(const std::string& path);
  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  bool IsEmpty();
  // Every record of the resource in ID order.
  std::vector<json> List(const std::string& resource);
  // Hands the records in ID order to visit until it answers false.
  void ForEach(const std::string& resource, const std::function<bool(const json&)>& visit);
  // Hands the records whose member holds the ID (a number or a text with a number) to visit, in ID order.
  void ForEachWhere(const std::string& resource, const std::string& member, int64_t value,
                    const std::function<void(const json&)>& visit);
  // A member's ID as ListWhere compares it; -1 when it holds none.
  static int64_t MemberID(const json& record, const std::string& member);
  std::optional<json> Get(const std::string& resource, int64_t id);
  // Stores a new record; an object without a positive "ID" gets an ID the
  // resource never had, or with ReuseIDs the highest ID it holds + 1.
  json Insert(const std::string& resource, json record);
  // A service that numbers new rows from the highest one it holds gives the
  // ID of a deleted last row again.
  void SetReuseIDs(bool reuse) { reuseIDs_ = reuse; }
  bool ReuseIDs() const { return reuseIDs_; }
  // New rows of the resource get IDs from `first` on (0: from 1), as a
  // service whose numbers have passed 2^31 does. IDs go up to 2^53.
  void SetFirstID(const std::string& resource, int64_t first);
  enum class TUpdate { Missing, Unchanged, Changed };
  // Sets the members of `changes` but "ID" on the stored record, in one step
  // with the read. When that changes the record, it is stored and its JSON text
  // put into `text`.
  TUpdate Update(const std::string& resource, int64_t id, const json& changes, std::string& text);
  bool Delete(const std::string& resource, int64_t id);

  void AddUpload(const json& record);
  std::vector<json> Uploads();

  // Runs many inserts in one transaction (seeding, generating).
  void Transaction(const std::function<void()>& work);

private:
  using TRows = std::map<int64_t, json>;
  void Exec(const char* sql);
  // The records of a resource, read from the database once and kept in step.
  TRows& Rows(const std::string& resource);
  // Member value -> record IDs of one (resource, member); built when first asked for.
  using TIndex = std::map<int64_t, std::vector<int64_t>>;
  void DropIndexes(const std::string& resource);
  // Drops the indexes of the resource whose member holds another ID in `after` than in `before`.
  void DropIndexesChangedBy(const std::string& resource, const json& before, const json& after);
  // The statement of a write, prepared on its first use and kept.
  sqlite3_stmt* Kept(const char* sql);
  std::map<std::string, sqlite3_stmt*> statements_;
  std::map<std::string, TRows> cache_;
  // The highest ID each resource ever handed out, read once and kept in step.
  int64_t& LastID(const std::string& resource);
  std::map<std::string, int64_t> lastIDs_;
  std::atomic<bool> reuseIDs_{false};
  std::map<std::string, int64_t> firstIDs_;
  std::map<std::pair<std::string, std::string>, TIndex> indexes_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

}  // namespace notilo::schoolserver
