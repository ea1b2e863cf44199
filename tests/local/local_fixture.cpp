/*
 * Gives each test its own temporary folder and switches the program into local mode with its
 * visitors registered; TearDown closes the gradebook, restores the earlier mode and deletes the
 * folder. Open and Close wrap the local store's open and close, and Close also empties the default
 * persistence layer's connection pools. SaveAll runs the nine save groups over the current
 * gradebook. Count and ExecOn reach a file through a SQLite connection of their own, separate from
 * the store's.
 */
#include "local_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>

#include "core/config.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"

namespace notilo {

void LocalFixture::SetUp() {
  // The process id and this counter keep folders apart across parallel test processes and across
  // tests in one process, e.g. notilo-local-4242-3 for the third test of process 4242.
  static std::atomic<int> counter{0};
  folder = std::filesystem::temp_directory_path() /
           ("notilo-local-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::create_directories(folder);
  // Kept so TearDown can hand the next test the mode it had before.
  savedRemoteMode = GRemoteMode;
  GRemoteMode = false;
  RegisterLocalVisitors();
}

void LocalFixture::TearDown() {
  // Closing comes before remove_all so the folder is deleted only after the store has let go of
  // its files.
  Close();
  GRemoteMode = savedRemoteMode;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TNotilo& LocalFixture::Open(const std::string& file, bool create) {
  OpenLocalNotilo(file, create);
  return *GNotilo();
}

void LocalFixture::Close() {
  // The current gradebook is dropped before the store closes, so nothing is left pointing into a
  // closed file.
  SetGNotilo(nullptr);
  CloseLocalNotilo();
  TtiOPFManager& manager = GTIOPFManager();
  if (TtiPersistenceLayer* layer = manager.PersistenceLayers().DefaultPersistenceLayer())
    layer->DBConnectionPools().Clear();
}

void LocalFixture::SaveAll() {
  for (const char* group : {"SaveNotilo", "SaveConfiguratie", "SaveAllConfiguratie", "SaveGroep", "SaveLid", "SaveVak",
                            "SaveToets", "SavePunt", "SaveBron"})
    GTIOPFManager().VisitorExecute(group, GNotilo());
}

int LocalFixture::Count(const std::string& file, const std::string& sql) const {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  int result = -1;
  // Returns -1 and adds a non-fatal failure when the query fails to prepare or gives no row.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    result = sqlite3_column_int(stmt, 0);
  else
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

void LocalFixture::ExecOn(const std::string& file, const std::string& sql) const {
  sqlite3* db = nullptr;
  // ASSERT_EQ in a void method returns at once, so no statement runs on a connection that failed
  // to open.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace notilo
