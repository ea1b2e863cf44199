#pragma once
// The tables of a local gradebook file: the server's record names and members,
// a version number, and the step from an older file to this version.
#include <cstdint>
#include <string>

namespace notilo {

class TLocalDatabase;

// The version this program writes.
inline constexpr int kLocalSchemaVersion = 1;

// The largest value the file's counter of new IDs may hold when it is opened:
// far from the end of the 64-bit range, and exact in every reader that takes
// a number as a double.
inline constexpr int64_t kLocalMaxNextID = int64_t{1} << 53;

// The program's own schema: every table, its columns and indexes.
const std::string& LocalSchemaSQL();

// A new file gets the tables: from the script file when one is named,
// otherwise the program's own, in one transaction; the version is recorded.
// An existing file is checked before anything is written to it: one without
// tables, one damaged after a journal beside it was replayed, one with a
// trigger, a view in a table's place, a missing table or column, an ID counter
// out of range or a newer version is refused; an older one is brought up to
// date in one transaction. An accepted file is marked ready.
void PrepareLocalSchema(TLocalDatabase& db, const std::string& createScriptFileName);

// The version recorded in the file, 0 when it has none.
int LocalSchemaVersion(TLocalDatabase& db);

}  // namespace notilo
