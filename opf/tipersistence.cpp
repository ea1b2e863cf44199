/*
 * Implements the OID counter, a wrapper around one SQLite connection, the named connections of
 * each layer, the layer registry and the run-wide manager that ties them together. A connect call
 * runs from TtiOPFManager::ConnectDatabase through the layer picked by LayerOrDefault to
 * TtiDBConnectionPools::Connect, which creates or reuses a TtiDatabase and opens its SQLite
 * handle. Query runs each statement of a SQL string in turn and keeps the rows of the last
 * statement that has columns. Layer and connection names are compared ignoring case through
 * SameText. GTIOPFManager builds the manager on its first call, with the NullObject layer already
 * registered.
 */
#include "opf/tipersistence.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/format.h"
#include "base/textutil.h"
#include "opf/log.h"

namespace notilo {

// ---------------------------------------------------------------- OID generator

int64_t TtiOIDGeneratorInt64::NextValue() { return next_.fetch_add(1); }

// fetch_add returns the value it had before adding, so with the default start the first OID is
// 4294967296 and the next 4294967297, and concurrent callers never get the same value.
void TtiOIDGeneratorInt64::AssignNextOID(TOID& oid) { oid.SetAsInt64(NextValue()); }

// ---------------------------------------------------------------- TtiDatabase

TtiDatabase::TtiDatabase(std::string connectionName, std::string databaseName)
    : connectionName_(std::move(connectionName)), databaseName_(std::move(databaseName)) {}

// Erasing or clearing a pool entry destroys this object, and that closes its SQLite handle.
TtiDatabase::~TtiDatabase() { Disconnect(); }

void TtiDatabase::Connect(const std::string& userName, const std::string& password) {
  (void)password;
  // Connecting an open connection does nothing, so the first handle and user name stay.
  if (db_ != nullptr) return;
  sqlite3* db = nullptr;
  const std::string file = databaseName_.empty() ? std::string(":memory:") : databaseName_;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a handle that carries SQLite's message; without one, only the
    // text of the result code is available.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The handle from a failed open must still be closed, and sqlite3_close accepts nullptr.
    sqlite3_close(db);
    throw EtiOPFDBException(
        Format("Cannot connect to database \"%s\": %s", databaseName_.c_str(), msg.c_str()));
  }
  // The handle is stored only after a successful open, so Connected stays false when Connect
  // throws.
  db_ = db;
  userName_ = userName;
  Log("Connected \"" + connectionName_ + "\" to database \"" + file + "\"", lsConnection);
}

void TtiDatabase::Disconnect() {
  if (db_ == nullptr) return;
  sqlite3_close_v2(db_);
  // Clearing the handle makes a second Disconnect, including the one in the destructor, a no-op.
  db_ = nullptr;
  Log("Disconnected \"" + connectionName_ + "\"", lsConnection);
}

// Runs the whole script and discards any rows.
void TtiDatabase::ExecSQL(const std::string& sql) { Query(sql); }

TtiQueryResult TtiDatabase::Query(const std::string& sql) {
  if (db_ == nullptr) throw EtiOPFDBException(Format("Database \"%s\" is not connected", databaseName_.c_str()));
  Log(sql, lsSQL);
  TtiQueryResult result;
  const char* tail = sql.c_str();
  const char* end = tail + sql.size();
  // sqlite3_prepare_v2 moves tail past the statement it compiled, so each pass runs the next
  // statement of a script such as "CREATE ...; INSERT ...".
  while (tail < end) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &stmt, &tail) != SQLITE_OK)
      throw EtiOPFDBException(sqlite3_errmsg(db_));
    if (stmt == nullptr) break;  // only blanks or a comment were left
    // Finalizes the statement even when a step below throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    const int columns = sqlite3_column_count(stmt);
    if (columns > 0) {
      // Only statements with columns reset the result, so "SELECT a FROM t; DELETE FROM t" returns
      // the rows of the SELECT.
      result = TtiQueryResult();
      for (int c = 0; c < columns; ++c) result.Columns.emplace_back(sqlite3_column_name(stmt, c));
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        // sqlite3_column_text converts numbers to text; a NULL cell becomes "".
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      result.Rows.push_back(std::move(row));
    }
    // Busy, constraint and other step errors raise here; statements that ran earlier in the script
    // stay applied.
    if (rc != SQLITE_DONE) throw EtiOPFDBException(sqlite3_errmsg(db_));
  }
  return result;
}

// ---------------------------------------------------------------- pools

TtiDatabase* TtiDBConnectionPools::Find(const std::string& connectionName) const {
  for (const auto& p : pools_)
    if (SameText(p->ConnectionName(), connectionName)) return p.get();
  return nullptr;
}

bool TtiDBConnectionPools::Exists(const std::string& connectionName) const {
  return Find(connectionName) != nullptr;
}

TtiDatabase& TtiDBConnectionPools::Connect(const std::string& connectionName, const std::string& databaseName,
                                           const std::string& userName, const std::string& password) {
  // An existing entry is reconnected with its original database name, and the databaseName
  // argument is not used.
  TtiDatabase* db = Find(connectionName);
  if (db == nullptr) {
    auto fresh = std::make_unique<TtiDatabase>(connectionName, databaseName);
    // Opening before the push means a failed open throws and adds no entry.
    fresh->Connect(userName, password);
    pools_.push_back(std::move(fresh));
    return *pools_.back();
  }
  db->Connect(userName, password);
  return *db;
}

void TtiDBConnectionPools::Disconnect(const std::string& connectionName) {
  // Destroying each matching entry also closes its connection.
  std::erase_if(pools_,
                [&](const std::unique_ptr<TtiDatabase>& p) { return SameText(p->ConnectionName(), connectionName); });
}

void TtiDBConnectionPools::Clear() { pools_.clear(); }

// ---------------------------------------------------------------- layers

TtiPersistenceLayer& TtiPersistenceLayers::RegisterPersistenceLayer(const std::string& name) {
  // A second registration under any casing returns the first layer and keeps its spelling.
  if (TtiPersistenceLayer* layer = FindByName(name)) return *layer;
  layers_.push_back(std::make_unique<TtiPersistenceLayer>(name));
  return *layers_.back();
}

TtiPersistenceLayer* TtiPersistenceLayers::FindByName(const std::string& name) const {
  for (const auto& l : layers_)
    if (SameText(l->PersistenceLayerName(), name)) return l.get();
  return nullptr;
}

std::vector<std::string> TtiPersistenceLayers::LayerNames() const {
  std::vector<std::string> names;
  for (const auto& l : layers_) names.push_back(l->PersistenceLayerName());
  return names;
}

void TtiPersistenceLayers::SetDefaultLayerName(const std::string& name) {
  TtiPersistenceLayer* layer = FindByName(name);
  if (layer == nullptr) throw EtiOPFException(Format("Persistence layer \"%s\" is not registered", name.c_str()));
  // Stores the registered spelling, not the caller's casing.
  defaultName_ = layer->PersistenceLayerName();
}

TtiPersistenceLayer* TtiPersistenceLayers::DefaultPersistenceLayer() const {
  return defaultName_.empty() ? nullptr : FindByName(defaultName_);
}

TtiPersistenceLayer& TtiPersistenceLayers::LayerOrDefault(const std::string& name) const {
  TtiPersistenceLayer* layer = name.empty() ? DefaultPersistenceLayer() : FindByName(name);
  if (layer == nullptr)
    throw EtiOPFException(name.empty() ? std::string("No default persistence layer is set")
                                       : Format("Persistence layer \"%s\" is not registered", name.c_str()));
  return *layer;
}

// ---------------------------------------------------------------- manager

TtiOPFManager::TtiOPFManager() : oidGenerator_(std::make_unique<TtiOIDGeneratorInt64>()) {
  // The layer is registered but not made the default, so LayerOrDefault("") throws until
  // SetDefaultPersistenceLayerName is called.
  layers_.RegisterPersistenceLayer(NullObjectLayerName);
}

void TtiOPFManager::SetDefaultOIDGenerator(std::unique_ptr<TtiOIDGenerator> generator) {
  // A null generator is ignored and the current one stays.
  if (generator) oidGenerator_ = std::move(generator);
}

void TtiOPFManager::ConnectDatabase(const std::string& connectionName, const std::string& databaseName,
                                    const std::string& userName, const std::string& password,
                                    const std::string& layerName) {
  layers_.LayerOrDefault(layerName).DBConnectionPools().Connect(connectionName, databaseName, userName, password);
}

void TtiOPFManager::DisconnectDatabase(const std::string& connectionName, const std::string& layerName) {
  layers_.LayerOrDefault(layerName).DBConnectionPools().Disconnect(connectionName);
}

bool TtiOPFManager::DatabaseExists(const std::string& connectionName, const std::string& layerName) const {
  return layers_.LayerOrDefault(layerName).DBConnectionPools().Exists(connectionName);
}

TtiOPFManager& GTIOPFManager() {
  // A function-local static is built once, even when threads call this at the same time, and
  // destroyed at program exit.
  static TtiOPFManager manager;
  return manager;
}

}  // namespace notilo
