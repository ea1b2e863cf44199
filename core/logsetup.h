#pragma once
// The log set-up of the run: which sinks are registered, which severities are
// written and where the log file lies; removing the file at the end.
#include <string>

#include "opf/log.h"

namespace notilo {

// The file sink, nullptr when none was registered; CleanupLogging reads its file name.
extern TtiLogToFile* GFileLogger;
// The console sink, nullptr unless it was registered.
extern TtiLogToConsole* GConsoleLogger;

// verbose: every severity; otherwise level 1 gives llMinimal, 3 llFull and
// any other value llMedium.
TtiLogLevel LogLevelFor(bool verbose, int level);

// "<program folder>Log/<program name> yyyy-mm-dd.Log" for today.
std::string DefaultLogFileName();

// Registers the console sink, the file sink (on `fileName` as given, or on the
// default file of the day when it is empty) and the log window sink (when the
// ui installed its factory), and sets the level.
void SetupLogging(bool verbose, bool toConsole, bool toFile, bool toLogWindow, int level, const std::string& fileName);

// A crash report was started in this run: the log file it names stays at exit.
void KeepLogFile();
bool LogFileKept();

// With `logging` on, `keepLogs` off, no KeepLogFile and a file sink: flushes
// and releases the log, then deletes the file. Otherwise the file stays.
void CleanupLogging(bool logging, bool keepLogs);

}  // namespace notilo
