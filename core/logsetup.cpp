/*
 * Registers the run's log sinks with the global log from the given flags and sets the severity
 * level. Raw pointers to the console and file sinks are kept in globals. At the end, the log file
 * is deleted unless keeping was asked for. gKeepLogFile is atomic, so it can be set and read
 * across threads without a data race.
 */
#include "core/logsetup.h"

#include <atomic>

#include "base/appdirs.h"
#include "base/datetime.h"
#include "base/safefile.h"

namespace notilo {

TtiLogToFile* GFileLogger = nullptr;
TtiLogToConsole* GConsoleLogger = nullptr;

namespace {
std::atomic<bool> gKeepLogFile{false};
}

TtiLogLevel LogLevelFor(bool verbose, int level) {
  if (verbose) return llFull;
  switch (level) {
    case 1: return llMinimal;
    case 3: return llFull;
    default: return llMedium;
  }
}

std::string DefaultLogFileName() {
  return TtiLogToFile::DefaultFileName(ProgramFolder(), ProgramName(), FormatDateTime("yyyy-mm-dd", Now()));
}

void SetupLogging(bool verbose, bool toConsole, bool toFile, bool toLogWindow, int level, const std::string& fileName) {
  if (toConsole) {
    // RegisterSink takes ownership; the global keeps only the returned pointer.
    GConsoleLogger = static_cast<TtiLogToConsole*>(GLog().RegisterSink(std::make_unique<TtiLogToConsole>()));
  }
  if (toFile) {
    const std::string file = fileName.empty() ? DefaultLogFileName() : fileName;
    GFileLogger = static_cast<TtiLogToFile*>(GLog().RegisterSink(std::make_unique<TtiLogToFile>(file)));
  }
  GLog().SetLogLevel(LogLevelFor(verbose, level));
  if (toLogWindow && LogWindowFactory()) {
    // A factory that returns null registers nothing.
    if (std::unique_ptr<TtiLogSink> window = LogWindowFactory()()) GLog().RegisterSink(std::move(window));
  }
}

void KeepLogFile() { gKeepLogFile = true; }

bool LogFileKept() { return gKeepLogFile; }

void CleanupLogging(bool logging, bool keepLogs) {
  if (!logging || keepLogs || gKeepLogFile || GFileLogger == nullptr) return;
  // The name is copied before the log is released, and both globals are cleared afterwards so
  // neither points at a released sink.
  const std::string file = GFileLogger->FileName();
  GLog().Flush();
  GLog().Release();
  GFileLogger = nullptr;
  GConsoleLogger = nullptr;
  DeleteFile(file);
}

}  // namespace notilo
