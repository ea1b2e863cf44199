#pragma once
// Opening a gradebook held on the school's web service, loading its core data
// and saving a whole gradebook back, all through the REST visitor groups.
#include <cstdint>
#include <string>

namespace notilo {

class TNotilo;

// Makes the connection name the default one of the default persistence layer
// (when there is one), then makes a new gradebook with the server ID its OID the
// current one and loads it. Database name, user name and password are unused.
void OpenNotiloByID(const std::string& connectionName, const std::string& databaseName, const std::string& userName,
                    const std::string& password, int64_t id);
// The gradebook's record, settings, colours (a missing "TRIM2" colour gets its
// default), absence codes, evaluation types, pupils and groups.
void LoadNotiloData();
// Every save group on the gradebook (the current one when none is given); a
// failure stops the groups after it and is raised with "Fout bij bewaren
// gegevens: " before its message.
void SaveNotiloData(TNotilo* notilo = nullptr);
// Lets the core's OpenDatabank open gradebooks through OpenNotiloByID.
void InstallNotiloLoader();

}  // namespace notilo
