#include "local/localdb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/format.h"

namespace notilo {

// ---------------------------------------------------------------- statements

TLocalStatement::TLocalStatement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    throw ELocalStore(sqlite3_errmsg(db));
}

TLocalStatement::~TLocalStatement() { sqlite3_finalize(stmt_); }

TLocalStatement& TLocalStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return *this;
}

TLocalStatement& TLocalStatement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

TLocalStatement& TLocalStatement::Bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

TLocalStatement& TLocalStatement::Bind(int index, const std::string& value) {
  sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

TLocalStatement& TLocalStatement::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool TLocalStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw ELocalStore(message);
}

void TLocalStatement::Run() {
  while (Step()) {
  }
}

int TLocalStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }
std::string TLocalStatement::ColumnName(int column) const { return sqlite3_column_name(stmt_, column); }
bool TLocalStatement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t TLocalStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
double TLocalStatement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string TLocalStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// ---------------------------------------------------------------- database

TLocalDatabase::TLocalDatabase(const std::string& fileName, TOpenMode mode) : fileName_(fileName) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(fileName, ec);
  if (!exists && mode == omOpenExisting)
    throw ELocalStore(Format("Het notiloje-bestand \"%s\" bestaat niet.", fileName.c_str()));
  if (exists && std::filesystem::is_directory(fileName, ec))
    throw ELocalStore(Format("\"%s\" is een map en geen notiloje-bestand.", fileName.c_str()));
  if (exists && ::access(fileName.c_str(), R_OK) != 0)
    throw ELocalStore(Format("Het notiloje-bestand \"%s\" kan niet gelezen worden.", fileName.c_str()));
  if (exists && ::access(fileName.c_str(), W_OK) != 0)
    throw ELocalStore(Format(
        "Het notiloje-bestand \"%s\" is alleen-lezen: wijzigingen zouden niet bewaard kunnen worden.",
        fileName.c_str()));
  if (!exists) {
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }
  // The lock comes first: a file another program has open is not touched at all.
  takeLock();
  // The connection serves one thread only: no locking of SQLite's own on every call.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
  const int rc = sqlite3_open_v2(fileName.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = FailureText(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    ::close(lockFd_);
    throw ELocalStore(message);
  }
  created_ = !exists;
  sqlite3_busy_timeout(db_, 2000);
  try {
    // Reading the header refuses a file that is no database before anything is written.
    Exec("SELECT count(*) FROM sqlite_master");
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA foreign_keys=ON");
    Exec("PRAGMA synchronous=NORMAL");
    // A gradebook is read whole at opening: mapped, its pages are not copied one by one.
    Exec("PRAGMA mmap_size=268435456");
  } catch (const ELocalStore&) {
    const std::string message = FailureText(sqlite3_errcode(db_));
    sqlite3_close(db_);
    db_ = nullptr;
    ::close(lockFd_);
    throw ELocalStore(message);
  }
}

TLocalDatabase::~TLocalDatabase() {
  statements_.clear();
  if (db_ != nullptr) sqlite3_close(db_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void TLocalDatabase::takeLock() {
  // A lock file beside the database: SQLite's own locks on the database file
  // must not be disturbed, and the SQL console opens the file alongside.
  const std::string lockName = fileName_ + ".lock";
  lockFd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0)
    throw ELocalStore(Format("Het notiloje-bestand \"%s\" kan niet geopend worden: %s", fileName_.c_str(),
                             std::strerror(errno)));
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
    throw ELocalStore(Format("Het notiloje \"%s\" is in gebruik door een ander programma.", fileName_.c_str()));
  }
}

std::string TLocalDatabase::FailureText(int code) const {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Format("Het bestand \"%s\" is geen leesbaar notiloje.", fileName_.c_str());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Format("Het notiloje \"%s\" is in gebruik door een ander programma.", fileName_.c_str());
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return Format("Het notiloje-bestand \"%s\" is alleen-lezen: wijzigingen zouden niet bewaard kunnen worden.",
                    fileName_.c_str());
    case SQLITE_CANTOPEN:
      return Format("Het notiloje-bestand \"%s\" kan niet geopend worden.", fileName_.c_str());
    default:
      return Format("Fout in het notiloje-bestand \"%s\": %s", fileName_.c_str(),
                    db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
  }
}

void TLocalDatabase::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw ELocalStore(message);
  }
}

TLocalStatement& TLocalDatabase::Prepare(const std::string& sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<TLocalStatement>(db_, sql);
  return slot->Reset();
}

void TLocalDatabase::ResetStatements() {
  for (auto& [sql, statement] : statements_) statement->Reset();
}

bool TLocalDatabase::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---------------------------------------------------------------- transaction

TLocalTransaction::TLocalTransaction(TLocalDatabase& db) : db_(db) {
  db_.ResetStatements();
  db_.Exec("BEGIN IMMEDIATE");
}

TLocalTransaction::~TLocalTransaction() {
  if (!open_) return;
  try {
    if (db_.InTransaction()) db_.Exec("ROLLBACK");
  } catch (...) {
  }
}

void TLocalTransaction::Commit() {
  db_.Exec("COMMIT");
  open_ = false;
}

}  // namespace notilo
