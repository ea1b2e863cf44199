#pragma once
// OID generators, persistence layers with named database connections (SQLite
// files), and the one framework manager of the run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opf/timapping.h"
#include "opf/tiobject.h"
#include "opf/tivisitor.h"

struct sqlite3;

namespace notilo {

NOTILO_DECLARE_EXCEPTION(EtiOPFDBException, EtiOPFException);

class TtiOIDGenerator {
public:
  virtual ~TtiOIDGenerator() = default;
  virtual void AssignNextOID(TOID& oid) = 0;
};

// Hands out increasing 64-bit integers. It starts above the 32-bit range, so a
// new object's OID never equals an ID the server gave out.
class TtiOIDGeneratorInt64 : public TtiOIDGenerator {
public:
  static constexpr int64_t DefaultFirst = int64_t{1} << 32;
  explicit TtiOIDGeneratorInt64(int64_t first = DefaultFirst) : next_(first) {}
  void AssignNextOID(TOID& oid) override;
  int64_t NextValue();

private:
  std::atomic<int64_t> next_;
};

// The rows of a query: column names and every cell as text ("" for NULL).
struct TtiQueryResult {
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
};

// One named connection to an SQLite database file; an empty file name opens a
// private in-memory database.
class TtiDatabase {
public:
  TtiDatabase(std::string connectionName, std::string databaseName);
  ~TtiDatabase();
  TtiDatabase(const TtiDatabase&) = delete;
  TtiDatabase& operator=(const TtiDatabase&) = delete;

  const std::string& ConnectionName() const { return connectionName_; }
  const std::string& DatabaseName() const { return databaseName_; }
  const std::string& UserName() const { return userName_; }
  // Opens (creating when missing) the file; SQLite ignores user and password.
  // Raises EtiOPFDBException with SQLite's message when the file cannot be opened.
  void Connect(const std::string& userName, const std::string& password);
  void Disconnect();
  bool Connected() const { return db_ != nullptr; }
  // Raises EtiOPFDBException with SQLite's message on failure.
  void ExecSQL(const std::string& sql);
  TtiQueryResult Query(const std::string& sql);

private:
  std::string connectionName_;
  std::string databaseName_;
  std::string userName_;
  sqlite3* db_ = nullptr;
};

// The named connections of one layer (names compare ignoring case).
class TtiDBConnectionPools {
public:
  bool Exists(const std::string& connectionName) const;
  // Connects a new pool, or the existing one again when it was disconnected.
  TtiDatabase& Connect(const std::string& connectionName, const std::string& databaseName,
                       const std::string& userName, const std::string& password);
  // Disconnects and drops the pool; nothing when absent.
  void Disconnect(const std::string& connectionName);
  TtiDatabase* Find(const std::string& connectionName) const;
  void Clear();
  int Count() const { return static_cast<int>(pools_.size()); }

private:
  std::vector<std::unique_ptr<TtiDatabase>> pools_;
};

class TtiPersistenceLayer {
public:
  explicit TtiPersistenceLayer(std::string name) : name_(std::move(name)) {}
  const std::string& PersistenceLayerName() const { return name_; }
  TtiDBConnectionPools& DBConnectionPools() { return pools_; }
  const TtiDBConnectionPools& DBConnectionPools() const { return pools_; }
  const std::string& DefaultDBConnectionName() const { return defaultConnection_; }
  void SetDefaultDBConnectionName(const std::string& name) { defaultConnection_ = name; }

private:
  std::string name_;
  std::string defaultConnection_;
  TtiDBConnectionPools pools_;
};

class TtiPersistenceLayers {
public:
  // Registers a layer (once per name, ignoring case) and returns it.
  TtiPersistenceLayer& RegisterPersistenceLayer(const std::string& name);
  TtiPersistenceLayer* FindByName(const std::string& name) const;
  bool IsLoaded(const std::string& name) const { return FindByName(name) != nullptr; }
  // Names in registration order.
  std::vector<std::string> LayerNames() const;
  const std::string& DefaultLayerName() const { return defaultName_; }
  // Raises EtiOPFException when the layer is not registered.
  void SetDefaultLayerName(const std::string& name);
  // nullptr when no default is set.
  TtiPersistenceLayer* DefaultPersistenceLayer() const;
  // The named layer, the default one for an empty name. Raises when absent.
  TtiPersistenceLayer& LayerOrDefault(const std::string& name) const;

private:
  std::vector<std::unique_ptr<TtiPersistenceLayer>> layers_;
  std::string defaultName_;
};

// The framework's registries of the run. The layer "NullObject" is registered
// from the start; the program makes it the default.
class TtiOPFManager {
public:
  static constexpr const char* NullObjectLayerName = "NullObject";
  TtiOPFManager();

  TtiVisitorManager& VisitorManager() { return visitors_; }
  TtiClassDBMappingMgr& ClassDBMappingMgr() { return mappings_; }
  TtiPersistenceLayers& PersistenceLayers() { return layers_; }
  TtiOIDGenerator& DefaultOIDGenerator() { return *oidGenerator_; }
  void SetDefaultOIDGenerator(std::unique_ptr<TtiOIDGenerator> generator);

  const std::string& DefaultPersistenceLayerName() const { return layers_.DefaultLayerName(); }
  void SetDefaultPersistenceLayerName(const std::string& name) { layers_.SetDefaultLayerName(name); }

  // Runs a visitor group (see TtiVisitorManager::Execute).
  void VisitorExecute(const std::string& groupName, TtiObject* visited, const std::string& connectionName = "",
                      const std::string& layerName = "") {
    visitors_.Execute(groupName, visited, connectionName, layerName);
  }
  // Connections of a layer (empty layer name: the default layer).
  void ConnectDatabase(const std::string& connectionName, const std::string& databaseName,
                       const std::string& userName, const std::string& password, const std::string& layerName = "");
  void DisconnectDatabase(const std::string& connectionName, const std::string& layerName = "");
  bool DatabaseExists(const std::string& connectionName, const std::string& layerName = "") const;

  void Terminate() { visitors_.Terminate(); }
  bool Terminated() const { return visitors_.Terminated(); }

private:
  TtiVisitorManager visitors_;
  TtiClassDBMappingMgr mappings_;
  TtiPersistenceLayers layers_;
  std::unique_ptr<TtiOIDGenerator> oidGenerator_;
};

TtiOPFManager& GTIOPFManager();

}  // namespace notilo
