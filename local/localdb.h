#pragma once
// One SQLite database file opened for a gradebook: WAL journal, foreign keys
// on, a lock on the file itself that keeps a second program out (by whatever
// path or link it comes), cached prepared statements and one transaction per
// save.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace notilo {

// Every failure of the local store; the message is meant for the teacher, the
// details hold SQLite's own text when there is one.
NOTILO_DECLARE_EXCEPTION(ELocalStore, Exception);

// SQLite's failure as the teacher reads it: the Dutch sentence for its code,
// naming the file; SQLite's own text goes into the details.
ELocalStore LocalStoreFailure(sqlite3* db, int code, const std::string& fileName);

// The file's name as an SQLite address ("file:" URI) with the query given
// (as "mode=rw"); the characters an address gives a meaning are escaped.
std::string LocalFileURI(const std::string& fileName, const std::string& query);

// A prepared statement, reset for every use.
class TLocalStatement {
public:
  TLocalStatement(sqlite3* db, const std::string& sql, const std::string& fileName);
  ~TLocalStatement();
  TLocalStatement(const TLocalStatement&) = delete;
  TLocalStatement& operator=(const TLocalStatement&) = delete;

  TLocalStatement& Reset();
  // Parameters count from 1.
  TLocalStatement& Bind(int index, int64_t value);
  TLocalStatement& Bind(int index, double value);
  TLocalStatement& Bind(int index, const std::string& value);
  TLocalStatement& BindNull(int index);
  // True while a row is available; raises ELocalStore on failure.
  bool Step();
  // Runs a statement that gives no rows.
  void Run();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool IsNull(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  const std::string& fileName_;
};

class TLocalDatabase {
public:
  enum TOpenMode { omOpenExisting, omCreate };
  // Opens the file and takes its lock. omCreate makes a file that does not
  // exist (never through a ".." past a folder that does not exist);
  // omOpenExisting refuses a missing file; an empty (0 bytes) file and
  // anything that is no plain file (a pipe, a device) are refused either way.
  // Every refusal is an ELocalStore with a Dutch message, and nothing is
  // written to the file or its journal: until MarkReady,
  // closing never copies the journal into the file.
  TLocalDatabase(const std::string& fileName, TOpenMode mode);
  ~TLocalDatabase();
  TLocalDatabase(const TLocalDatabase&) = delete;
  TLocalDatabase& operator=(const TLocalDatabase&) = delete;

  const std::string& FileName() const { return fileName_; }
  bool Created() const { return created_; }
  // A journal with content lay beside the file when it was opened: what the
  // file holds now is the file with that journal replayed over it.
  bool JournalFound() const { return journalFound_; }
  sqlite3* Handle() const { return db_; }
  // The file was checked and accepted: closing may now empty the journal into
  // it, and a file made by this opening stays when it is closed. A made file
  // that was never accepted is removed again at closing.
  void MarkReady();

  // Write-ahead journal with full durability: a committed save survives a
  // power cut.
  void UseJournal();
  // Copies the journal into the file and empties it; false when a reader of
  // another connection still needs it (the next one succeeds).
  bool Checkpoint();
  // The path still names the file this opening holds (the same device and
  // inode): not replaced by another file under its name, nor removed. Every
  // commit asks it first and, when it does not, stores nothing and fails with
  // the message that says which file changed.
  bool StillTheFileOpened() const;
  // Why the path no longer names the file this opening holds (removed, moved
  // or renamed, replaced by another file), in Dutch and naming it; empty
  // while it still does.
  std::string FileChange() const;

  void Exec(const std::string& sql);
  // The statement for the text, prepared once and reset for this use.
  TLocalStatement& Prepare(const std::string& sql);
  bool InTransaction() const;
  // Ends every statement left on a row, so that no old read holds the file's
  // snapshot; done before each transaction and after each read.
  void ResetStatements();
  // The failure of the last call, in Dutch, naming the file.
  ELocalStore Failure(int code) const;

private:
  void takeLock(bool create);
  void releaseLock();
  // SQLite's question before every commit: nonzero turns it into a rollback.
  static int beforeCommit(void* self) noexcept;
  // Closes the connection after a refusal: the journal stays as it was, and a
  // file this opening made goes.
  void abandon() noexcept;

  std::string fileName_;
  // The file's path with its links resolved: the journal and its index lie beside it.
  std::string sidePath_;
  sqlite3* db_ = nullptr;
  int lockFd_ = -1;
  // The lock by name: held on the journal index beside the file, which every
  // program on that path shares, so a file put in the place of the open one
  // is in use as well.
  int nameLockFd_ = -1;
  // Why the last commit was refused; empty when it was not.
  std::string commitRefusal_;
  bool created_ = false;
  bool journalFound_ = false;
  bool hadWal_ = false;
  bool hadShm_ = false;
  bool ready_ = false;
  std::unordered_map<std::string, std::unique_ptr<TLocalStatement>> statements_;
};

// BEGIN IMMEDIATE now; ROLLBACK when the scope ends without Commit.
class TLocalTransaction {
public:
  explicit TLocalTransaction(TLocalDatabase& db);
  ~TLocalTransaction();
  TLocalTransaction(const TLocalTransaction&) = delete;
  TLocalTransaction& operator=(const TLocalTransaction&) = delete;
  void Commit();

private:
  TLocalDatabase& db_;
  bool open_ = true;
};

}  // namespace notilo
