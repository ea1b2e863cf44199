#pragma once
// The tables of a local gradebook file: the server's record names and members,
// a version number, and the step from an older file to this version.
#include <cstdint>
#include <string>

namespace notilo {

class TLocalDatabase;

// The version this program writes.
inline constexpr int kLocalSchemaVersion = 1;

// The largest ID a file may hold, in any table or as its counter of new IDs:
// far from the end of the 64-bit range, and exact in every reader that takes
// a number as a double. The opening refuses a file outside 1..kLocalMaxID,
// so no ID is ever handed out above it.
inline constexpr int64_t kLocalMaxID = int64_t{1} << 53;
inline constexpr int64_t kLocalMaxNextID = kLocalMaxID;

// New IDs come from the counter while it lies below this; past it, they
// follow the IDs the file holds when those leave room below it again.
inline constexpr int64_t kLocalIDRoom = kLocalMaxID / 2;

constexpr bool LocalIDInRange(int64_t id) { return id >= 1 && id <= kLocalMaxID; }

// The tables whose rows carry an ID the program hands out.
inline constexpr const char* kLocalIDTables[] = {"notilo",      "NotiloParameter", "notilopersoon",
                                                 "notilogroep", "NotiloLid",       "notilovak",
                                                 "notilotoets", "NotiloPunt",      "notilobron"};

// The program's own schema: every table, its columns and indexes.
const std::string& LocalSchemaSQL();

// A new file gets the tables: from the script file when one is named,
// otherwise the program's own, in one transaction; the version is recorded.
// An existing file is checked before anything is written to it: one without
// tables, a damaged one (SQLite's whole check, of the pages and of every
// index against its table), one with a trigger, a view in a table's
// place, a missing table or column, a table whose ID is not its primary key,
// an ID or ID counter out of range or a newer version is refused; an older one
// is brought up to date in one transaction. An accepted file is marked ready.
void PrepareLocalSchema(TLocalDatabase& db, const std::string& createScriptFileName);

// The version recorded in the file, 0 when it has none.
int LocalSchemaVersion(TLocalDatabase& db);

}  // namespace notilo
