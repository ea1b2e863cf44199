#include "local/localdb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/format.h"

namespace notilo {

// ---------------------------------------------------------------- failures

ELocalStore LocalStoreFailure(sqlite3* db, int code, const std::string& fileName) {
  const char* file = fileName.c_str();
  const std::string details = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  std::string message;
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      message = Format("Het bestand \"%s\" is geen leesbaar notiloje.", file);
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      message = Format("Het notiloje \"%s\" is in gebruik door een ander programma.", file);
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      message = Format("Het notiloje-bestand \"%s\" is alleen-lezen: wijzigingen zouden niet bewaard kunnen worden.",
                       file);
      break;
    case SQLITE_CANTOPEN:
      message = Format("Het notiloje-bestand \"%s\" kan niet geopend worden.", file);
      break;
    case SQLITE_FULL:
      message = Format("De schijf van notiloje \"%s\" is vol: de wijzigingen konden niet bewaard worden. "
                       "Maak plaats vrij en probeer opnieuw.", file);
      break;
    case SQLITE_IOERR:
      message = Format("Het notiloje-bestand \"%s\" kon niet gelezen of geschreven worden.", file);
      break;
    case SQLITE_CONSTRAINT:
      message = Format("De wijziging past niet bij de gegevens in notiloje \"%s\": een gegeven waarnaar ze "
                       "verwijst bestaat niet (meer) of bestaat al.", file);
      break;
    case SQLITE_ERROR:
      message = Format("Het notiloje \"%s\" heeft niet de tabellen en kolommen die dit programma gebruikt.", file);
      break;
    default:
      message = Format("Fout in het notiloje-bestand \"%s\".", file);
      break;
  }
  return ELocalStore(message, details);
}

std::string LocalFileURI(const std::string& fileName, const std::string& query) {
  std::string uri = "file:";
  for (const char c : fileName) {
    if (c == '%' || c == '?' || c == '#') uri += Format("%%%02X", static_cast<unsigned char>(c));
    else uri += c;
  }
  return query.empty() ? uri : uri + "?" + query;
}

// ---------------------------------------------------------------- statements

TLocalStatement::TLocalStatement(sqlite3* db, const std::string& sql, const std::string& fileName)
    : db_(db), fileName_(fileName) {
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    throw LocalStoreFailure(db, rc, fileName_);
  }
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
  ELocalStore failure = LocalStoreFailure(db_, rc, fileName_);
  sqlite3_reset(stmt_);
  throw failure;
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

namespace {

// The byte the program's lock holds: far from the bytes SQLite locks in the
// same file, so the two never meet.
constexpr off_t kLockByte = off_t{1} << 40;

// The first folder of the path that does not exist, when a ".." follows it:
// the system would climb out of a folder that is not there, so the path names
// no file, whatever the text seems to say. Empty otherwise.
std::string MissingFolderBeforeClimb(const std::string& fileName) {
  std::filesystem::path current;
  std::string missing;
  for (const std::filesystem::path& part : std::filesystem::absolute(fileName)) {
    if (part == ".." && !missing.empty()) return missing;
    current /= part;
    struct stat info{};
    if (missing.empty() && ::stat(current.c_str(), &info) != 0) missing = current.string();
  }
  return std::string();
}

// Where SQLite keeps the journal and its index: beside the file the links
// lead to, or beside the file to be made in the folder the links lead to.
std::string SidePath(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::path path(fileName);
  std::filesystem::path resolved = std::filesystem::canonical(path, ec);
  if (!ec) return resolved.string();
  resolved = std::filesystem::canonical(path.parent_path().empty() ? "." : path.parent_path(), ec);
  return ec ? fileName : (resolved / path.filename()).string();
}

// The size of a file beside the database; 0 when there is none.
uintmax_t SizeOf(const std::string& fileName) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  return ec ? 0 : size;
}

}  // namespace

TLocalDatabase::TLocalDatabase(const std::string& fileName, TOpenMode mode) : fileName_(fileName) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(fileName, ec);
  if (!exists && mode == omOpenExisting)
    throw ELocalStore(Format("Het notiloje-bestand \"%s\" bestaat niet.", fileName.c_str()));
  if (exists && std::filesystem::is_directory(fileName, ec))
    throw ELocalStore(Format("\"%s\" is een map en geen notiloje-bestand.", fileName.c_str()));
  // A pipe or a device would be read as an empty file, or never end.
  if (exists && !std::filesystem::is_regular_file(fileName, ec))
    throw ELocalStore(Format("\"%s\" is geen gewoon bestand en dus geen notiloje-bestand. Het wordt niet geopend.",
                             fileName.c_str()));
  if (exists && ::access(fileName.c_str(), R_OK) != 0)
    throw ELocalStore(Format("Het notiloje-bestand \"%s\" kan niet gelezen worden.", fileName.c_str()));
  if (exists && ::access(fileName.c_str(), W_OK) != 0)
    throw ELocalStore(Format(
        "Het notiloje-bestand \"%s\" is alleen-lezen: wijzigingen zouden niet bewaard kunnen worden.",
        fileName.c_str()));
  // An empty file is no gradebook: only a new gradebook makes a new file.
  if (exists && SizeOf(fileName) == 0)
    throw ELocalStore(Format("Het bestand \"%s\" is leeg: het is geen notiloje en wordt niet geopend. Er werd niets "
                             "in geschreven.",
                             fileName.c_str()));
  if (!exists) {
    const std::string missing = MissingFolderBeforeClimb(fileName);
    if (!missing.empty())
      throw ELocalStore(Format("Het notiloje-bestand \"%s\" kan niet aangemaakt worden: de map \"%s\" bestaat niet.",
                               fileName.c_str(), missing.c_str()));
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }
  sidePath_ = SidePath(fileName);
  hadWal_ = std::filesystem::exists(sidePath_ + "-wal", ec);
  hadShm_ = std::filesystem::exists(sidePath_ + "-shm", ec);
  // The lock comes first: a file another program has open is not touched at all.
  takeLock(!exists);
  created_ = !exists;
  journalFound_ = exists && (SizeOf(sidePath_ + "-wal") > 0 || SizeOf(sidePath_ + "-journal") > 0);
  // The connection serves one thread only: no locking of SQLite's own on every call.
  const int rc = sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    ELocalStore failure = Failure(rc);
    abandon();
    throw failure;
  }
  // Until the file is accepted, closing leaves a journal beside it as it is.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_commit_hook(db_, &TLocalDatabase::beforeCommit, this);
  sqlite3_busy_timeout(db_, 2000);
  try {
    // Reading the header refuses a file that is no database; these settings
    // belong to the connection and write nothing into the file.
    Exec("SELECT count(*) FROM sqlite_master");
    Exec("PRAGMA foreign_keys=ON");
    Exec("PRAGMA synchronous=FULL");
    // A gradebook is read whole at opening: mapped, its pages are not copied one by one.
    Exec("PRAGMA mmap_size=268435456");
  } catch (const ELocalStore&) {
    ELocalStore failure = Failure(sqlite3_errcode(db_));
    abandon();
    throw failure;
  }
}

void TLocalDatabase::MarkReady() {
  if (ready_) return;
  ready_ = true;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

void TLocalDatabase::UseJournal() {
  Exec("PRAGMA journal_mode=WAL");
  // Durable at every commit: the write-ahead journal is synced before COMMIT returns.
  Exec("PRAGMA synchronous=FULL");
  // A journal that could not be emptied is cut back to this size at the next checkpoint.
  Exec("PRAGMA journal_size_limit=1048576");
}

bool TLocalDatabase::Checkpoint() {
  int logFrames = 0;
  int copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
  return rc == SQLITE_OK;
}

bool TLocalDatabase::StillTheFileOpened() const {
  struct stat opened{};
  struct stat named{};
  if (lockFd_ < 0 || ::fstat(lockFd_, &opened) != 0) return false;
  if (::stat(fileName_.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::string TLocalDatabase::FileChange() const {
  if (StillTheFileOpened()) return std::string();
  const char* file = fileName_.c_str();
  struct stat named{};
  if (::stat(file, &named) == 0)
    return Format("Het notiloje-bestand \"%s\" is vervangen door een ander bestand terwijl het open was (door een "
                  "ander programma, een back-up of een synchronisatie).",
                  file);
  // The file still has a name somewhere: it was moved or renamed, or its folder was.
  struct stat opened{};
  if (lockFd_ >= 0 && ::fstat(lockFd_, &opened) == 0 && opened.st_nlink > 0)
    return Format("Het notiloje-bestand \"%s\" is verplaatst of hernoemd (of de map waarin het staat) terwijl het "
                  "open was.",
                  file);
  return Format("Het notiloje-bestand \"%s\" is verwijderd terwijl het open was.", file);
}

int TLocalDatabase::beforeCommit(void* self) noexcept {
  auto& db = *static_cast<TLocalDatabase*>(self);
  if (db.StillTheFileOpened()) return 0;
  // The journal beside the path belongs to the file there now: closing leaves it alone.
  sqlite3_db_config(db.db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    db.commitRefusal_ = db.FileChange() + " De wijzigingen zijn niet bewaard.";
  } catch (...) {
  }
  return 1;
}

TLocalDatabase::~TLocalDatabase() {
  if (!ready_) {
    abandon();
    return;
  }
  if (db_ != nullptr && !StillTheFileOpened()) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  statements_.clear();
  if (db_ != nullptr) sqlite3_close(db_);
  releaseLock();
}

void TLocalDatabase::abandon() noexcept {
  statements_.clear();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  if (created_) {
    // Removed while still locked: no other program can have started on it.
    ::unlink(fileName_.c_str());
    for (const char* part : {"-wal", "-shm", "-journal"}) ::unlink((sidePath_ + part).c_str());
  } else {
    // Reading a file of the write-ahead kind makes an empty journal and its
    // index beside it; a refused file is left with what it had.
    if (!hadWal_ && SizeOf(sidePath_ + "-wal") == 0) ::unlink((sidePath_ + "-wal").c_str());
    if (!hadShm_) ::unlink((sidePath_ + "-shm").c_str());
  }
  releaseLock();
}

void TLocalDatabase::releaseLock() {
  for (int* fd : {&nameLockFd_, &lockFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void TLocalDatabase::takeLock(bool create) {
  // The lock is held on the file itself, so every path to it (a link, a second
  // name of its folder, a hard link) meets the same lock; an open file
  // description's lock, untouched by SQLite's own locks on other bytes.
  lockFd_ = ::open(fileName_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0644);
  if (lockFd_ < 0) {
    if (create && errno == EEXIST)
      throw ELocalStore(Format("Het notiloje-bestand \"%s\" kan niet aangemaakt worden: er staat al een bestand of "
                               "koppeling met die naam.",
                               fileName_.c_str()));
    throw ELocalStore(Format("Het notiloje-bestand \"%s\" kan niet geopend worden: %s", fileName_.c_str(),
                             std::strerror(errno)));
  }
  const auto lockOrRefuse = [this, create](int fd) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockByte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
    const int error = errno;
    releaseLock();
    // Made just now, while the name is another program's: it goes again.
    if (create) ::unlink(fileName_.c_str());
    if (error == EAGAIN || error == EACCES)
      throw ELocalStore(Format("Het notiloje \"%s\" is in gebruik door een ander programma.", fileName_.c_str()));
    throw ELocalStore(Format("Het notiloje \"%s\" kan niet vergrendeld worden: %s", fileName_.c_str(),
                             std::strerror(error)));
  };
  lockOrRefuse(lockFd_);
  // A program still holding the file that was at this path before keeps it
  // in use: two programs never share the journal beside one name. Where no
  // index can be made beside the file, the lock on the file itself stands alone.
  nameLockFd_ = ::open((sidePath_ + "-shm").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (nameLockFd_ >= 0) lockOrRefuse(nameLockFd_);
}

ELocalStore TLocalDatabase::Failure(int code) const {
  if (!commitRefusal_.empty() && (code & 0xFF) == SQLITE_CONSTRAINT)
    return ELocalStore(commitRefusal_, sqlite3_errmsg(db_));
  return LocalStoreFailure(db_, code, fileName_);
}

void TLocalDatabase::Exec(const std::string& sql) {
  commitRefusal_.clear();
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  sqlite3_free(error);
  if (rc != SQLITE_OK) throw Failure(rc);
}

TLocalStatement& TLocalDatabase::Prepare(const std::string& sql) {
  auto found = statements_.find(sql);
  // Kept only once prepared: a failed preparation leaves no entry behind.
  if (found == statements_.end())
    found = statements_.emplace(sql, std::make_unique<TLocalStatement>(db_, sql, fileName_)).first;
  return found->second->Reset();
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
