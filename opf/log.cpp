/*
 * Keeps the program's global log: a level, a list of sinks it owns, and a bit mask of the
 * severities that currently reach a sink. Log stamps each entry with the time and a per-thread
 * number and hands it to every sink under the mutex. IsLogged reads the mask without the lock, so
 * LogFmt can skip formatting a message that would be dropped anyway. Each change of the level or
 * of the sinks recomputes the mask under the lock; sinks that are taken out are flushed only after
 * the lock is released.
 */
#include "opf/log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/format.h"

namespace notilo {

namespace {

struct SeverityNames {
  const char* name;
  const char* shortName;
};

// Indexed by the TtiLogSeverity value, so its order must match the enum, from lsNormal to lsSQL.
constexpr SeverityNames kSeverities[] = {
    {"Normal", "Norm"},        {"Information", "Info"}, {"Object", "Obj"},    {"Visitor", "Vis"},
    {"DBConnection", "DBCon"}, {"AcceptVisitor", "AVis"}, {"Query", "Query"}, {"Debug", "Debug"},
    {"Warning", "Warn"},       {"Error", "Error"},      {"SQL", "SQL"}};

// Guards every index into kSeverities; a value out of range gives "Unknown" or "?" instead.
bool validSeverity(TtiLogSeverity s) { return s >= lsNormal && s <= lsSQL; }

int threadNumber() {
  static std::atomic<int> next{1};
  // Set on the first call in each thread: the first thread to log gets 1 and the next gets 2. A
  // number is never handed out twice.
  thread_local int number = next.fetch_add(1);
  return number;
}

TtiLogWindowFactory& windowFactory() {
  static TtiLogWindowFactory factory;
  return factory;
}

}  // namespace

const char* LogSeverityName(TtiLogSeverity severity) {
  return validSeverity(severity) ? kSeverities[severity].name : "Unknown";
}

const char* LogSeverityShortName(TtiLogSeverity severity) {
  return validSeverity(severity) ? kSeverities[severity].shortName : "?";
}

bool LogLevelIncludes(TtiLogLevel level, TtiLogSeverity severity) {
  switch (level) {
    // llMinimal leaves out lsNormal; lsDebug, for example, passes only at llFull.
    case llMinimal: return severity == lsUserInfo || severity == lsWarning || severity == lsError;
    case llMedium:
      return severity == lsNormal || severity == lsUserInfo || severity == lsWarning || severity == lsError;
    case llFull: return validSeverity(severity);
  }
  // Reached only for a level outside the enum, which then writes nothing.
  return false;
}

// Example: with a 19-character date and a thread number that fits in 4, the prefix is 19+1+4+1+5+1
// = 31 characters. "a\r\nb" then gives the prefix and "a", a newline, 31 blanks and "b". An empty
// message gives the prefix alone.
std::string FormatLogEvent(const TtiLogEvent& event) {
  const std::string prefix =
      Format("%s %4d %-5s ", event.DateTime.c_str(), event.ThreadID, LogSeverityShortName(event.Severity));
  const std::string indent(prefix.size(), ' ');
  std::string out = prefix;
  const std::string& msg = event.Message;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t nl = msg.find('\n', start);
    std::string line = msg.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!first) out += "\n" + indent;
    out += line;
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// ---------------------------------------------------------------- sinks

TtiLogToFile::TtiLogToFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
  // A failure to create the folder is kept in ec and ignored; fopen then fails, file_ stays null
  // and Write does nothing.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // "ab" appends and never truncates, so later runs that use the same file add to its earlier
  // lines.
  file_ = std::fopen(fileName_.c_str(), "ab");
}

TtiLogToFile::~TtiLogToFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void TtiLogToFile::Write(const TtiLogEvent& event) {
  if (file_ == nullptr) return;
  const std::string line = FormatLogEvent(event) + "\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  // Flushed after each line, so written lines are not lost if the program stops abruptly.
  std::fflush(file_);
}

void TtiLogToFile::Flush() {
  if (file_ != nullptr) std::fflush(file_);
}

std::string TtiLogToFile::DefaultFileName(const std::string& programFolder, const std::string& programName,
                                          const std::string& isoDate) {
  std::string folder = programFolder;
  // A separator is added only when one is missing; an empty folder gives the relative path
  // "Log/<name> <date>.Log".
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + "Log/" + programName + " " + isoDate + ".Log";
}

void TtiLogToConsole::Write(const TtiLogEvent& event) {
  const std::string line = FormatLogEvent(event) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void TtiLogToConsole::Flush() { std::fflush(stdout); }

// ---------------------------------------------------------------- the log

TtiLogLevel TtiLog::LogLevel() const {
  std::lock_guard lock(mutex_);
  return level_;
}

void TtiLog::SetLogLevel(TtiLogLevel level) {
  std::lock_guard lock(mutex_);
  level_ = level;
  updateLogged();
}

void TtiLog::updateLogged() {
  uint32_t mask = 0;
  // With no sinks the mask stays 0, so IsLogged is false for every severity and LogFmt formats
  // nothing.
  if (!sinks_.empty())
    for (int s = lsNormal; s <= lsSQL; ++s)
      if (LogLevelIncludes(level_, static_cast<TtiLogSeverity>(s))) mask |= 1u << s;
  // Relaxed ordering is enough because the mask only saves work: Log checks the level again under
  // the lock.
  logged_.store(mask, std::memory_order_relaxed);
}

TtiLogSink* TtiLog::RegisterSink(std::unique_ptr<TtiLogSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
  updateLogged();
  // The pointer stays valid until UnregisterSink or Release, and it is the handle that
  // UnregisterSink expects.
  return sinks_.back().get();
}

void TtiLog::UnregisterSink(TtiLogSink* sink) {
  std::unique_ptr<TtiLogSink> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto& s) { return s.get() == sink; });
    if (it == sinks_.end()) return;
    removed = std::move(*it);
    sinks_.erase(it);
    updateLogged();
  }
  // Flushed outside the lock, so that a sink which logs while flushing does not wait on a mutex
  // this thread holds; the sink is destroyed when the function returns.
  removed->Flush();
}

int TtiLog::SinkCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(sinks_.size());
}

void TtiLog::Log(const std::string& message, TtiLogSeverity severity) {
  // A sink that logs while writing (a window reporting its own trouble) must
  // not deadlock on the lock it is called under: such entries are dropped.
  thread_local bool writing = false;
  if (writing) return;
  std::lock_guard lock(mutex_);
  // Checked again under the lock, because the level or the sinks may have changed since a caller's
  // IsLogged.
  if (sinks_.empty() || !LogLevelIncludes(level_, severity)) return;
  writing = true;
  // Clears the flag on every exit from Log, including one caused by an exception.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{writing};
  // The time and thread number are taken once, so every sink gets the same event.
  TtiLogEvent event{FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()), threadNumber(), severity, message};
  for (auto& sink : sinks_) {
    try {
      sink->Write(event);
    } catch (...) {
      // A failing sink must not take the caller or the other sinks down.
    }
  }
}

void TtiLog::Flush() {
  std::lock_guard lock(mutex_);
  for (auto& sink : sinks_) sink->Flush();
}

void TtiLog::Release() {
  std::vector<std::unique_ptr<TtiLogSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the list under the lock; the sinks are flushed and destroyed after the lock
    // is released.
    sinks.swap(sinks_);
    updateLogged();
  }
  for (auto& sink : sinks) sink->Flush();
}

void SetLogWindowFactory(TtiLogWindowFactory factory) { windowFactory() = std::move(factory); }

const TtiLogWindowFactory& LogWindowFactory() { return windowFactory(); }

void Log(const std::string& message, TtiLogSeverity severity) { GLog().Log(message, severity); }

void LogFmt(TtiLogSeverity severity, const char* fmt, ...) {
  // Skips formatting when no sink would receive this severity.
  if (!GLog().IsLogged(severity)) return;
  va_list ap;
  va_start(ap, fmt);
  std::string msg = FormatV(fmt, ap);
  va_end(ap);
  GLog().Log(msg, severity);
}

}  // namespace notilo
