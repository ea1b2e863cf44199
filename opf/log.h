#pragma once
// The global log: eleven severities, three levels, file/console/window sinks.
#include <cstdio>
#include <string>

namespace notilo {

enum TtiLogSeverity {
  lsNormal = 0,       // "Normal"        "Norm"
  lsUserInfo,         // "Information"   "Info"
  lsObjCreation,      // "Object"        "Obj"
  lsVisitor,          // "Visitor"       "Vis"
  lsConnection,       // "DBConnection"  "DBCon"
  lsAcceptVisitor,    // "AcceptVisitor" "AVis"
  lsQueryTiming,      // "Query"         "Query"
  lsDebug,            // "Debug"         "Debug"
  lsWarning,          // "Warning"       "Warn"
  lsError,            // "Error"         "Error"
  lsSQL               // "SQL"           "SQL"
};

// Adds one entry to the global log; written only by the sinks registered and
// only when the current level includes the severity.
void Log(const std::string& message, TtiLogSeverity severity = lsNormal);
void LogFmt(TtiLogSeverity severity, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace notilo

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace notilo {

// Which severities are written: llMinimal Information, Warning, Error;
// llMedium adds Normal; llFull writes all eleven.
enum TtiLogLevel { llMinimal = 0, llMedium = 1, llFull = 2 };

const char* LogSeverityName(TtiLogSeverity severity);       // "Normal"
const char* LogSeverityShortName(TtiLogSeverity severity);  // "Norm"
bool LogLevelIncludes(TtiLogLevel level, TtiLogSeverity severity);

struct TtiLogEvent {
  std::string DateTime;  // "yyyy-mm-dd hh:nn:ss"
  int ThreadID = 0;      // small number per thread, 1 for the first that logs
  TtiLogSeverity Severity = lsNormal;
  std::string Message;
};

// The line as the file and console sinks write it: date-time, thread number
// right-aligned in 4, short severity left-aligned in 5, message; single blanks
// between; further lines of the message indented to the width of the prefix.
std::string FormatLogEvent(const TtiLogEvent& event);

class TtiLogSink {
public:
  virtual ~TtiLogSink() = default;
  virtual void Write(const TtiLogEvent& event) = 0;
  virtual void Flush() {}
};

// Appends every line to a file, flushed line by line. The folder is created
// when missing.
class TtiLogToFile : public TtiLogSink {
public:
  explicit TtiLogToFile(std::string fileName);
  ~TtiLogToFile() override;
  const std::string& FileName() const { return fileName_; }
  void Write(const TtiLogEvent& event) override;
  void Flush() override;
  // "<folder>Log/<program name> YYYY-MM-DD.Log" for the given day and program.
  static std::string DefaultFileName(const std::string& programFolder, const std::string& programName,
                                     const std::string& isoDate);

private:
  std::string fileName_;
  std::FILE* file_ = nullptr;
};

// Writes every line to standard output.
class TtiLogToConsole : public TtiLogSink {
public:
  void Write(const TtiLogEvent& event) override;
  void Flush() override;
};

// Hands every event to a function (the log window installs one).
class TtiLogToCallback : public TtiLogSink {
public:
  explicit TtiLogToCallback(std::function<void(const TtiLogEvent&)> fn) : fn_(std::move(fn)) {}
  void Write(const TtiLogEvent& event) override { fn_(event); }

private:
  std::function<void(const TtiLogEvent&)> fn_;
};

// The global log. Lines are written at once under a lock, so none is lost when
// the program ends.
class TtiLog {
public:
  TtiLogLevel LogLevel() const;
  void SetLogLevel(TtiLogLevel level);
  // Without a lock: it is asked for every object a visitor passes, and the
  // answer only decides whether a line is made at all.
  bool IsLogged(TtiLogSeverity severity) const {
    return (logged_.load(std::memory_order_relaxed) >> static_cast<unsigned>(severity) & 1u) != 0;
  }

  // Returns the registered sink, which the log owns.
  TtiLogSink* RegisterSink(std::unique_ptr<TtiLogSink> sink);
  void UnregisterSink(TtiLogSink* sink);
  int SinkCount() const;

  void Log(const std::string& message, TtiLogSeverity severity);
  void Flush();
  // Flushes and frees every sink.
  void Release();

private:
  // Under the lock, after every change of the level or of the sinks.
  void updateLogged();

  mutable std::mutex mutex_;
  TtiLogLevel level_ = llMedium;
  std::vector<std::unique_ptr<TtiLogSink>> sinks_;
  // Bit n set: severity n reaches a sink.
  std::atomic<uint32_t> logged_{0};
};

inline TtiLog& GLog() {
  static TtiLog log;
  return log;
}

// The log window: the ui installs a factory; SetupLogging registers the sink
// it makes when logging to the window is asked.
using TtiLogWindowFactory = std::function<std::unique_ptr<TtiLogSink>()>;
void SetLogWindowFactory(TtiLogWindowFactory factory);
const TtiLogWindowFactory& LogWindowFactory();

}  // namespace notilo
