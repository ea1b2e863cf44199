#pragma once
// The tables of a local gradebook file: the server's record names and members,
// a version number, and the step from an older file to this version.
#include <string>

namespace notilo {

class TLocalDatabase;

// The version this program writes.
inline constexpr int kLocalSchemaVersion = 1;

// The program's own schema: every table, its columns and indexes.
const std::string& LocalSchemaSQL();

// A new file gets the tables: from the script file when one is named,
// otherwise the program's own, in one transaction; the version is recorded.
// An existing file is checked: a newer version is refused, an older one is
// brought up to date in one transaction.
void PrepareLocalSchema(TLocalDatabase& db, const std::string& createScriptFileName);

// The version recorded in the file, 0 when it has none.
int LocalSchemaVersion(TLocalDatabase& db);

}  // namespace notilo
