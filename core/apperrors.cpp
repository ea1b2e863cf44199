/*
 * Turns an exception that reached the top level into log entries and, when reporting is on, a
 * detached crash reporter run. HandleException and HandleUnknownException swallow everything and
 * pass to DoHandle. DoHandle logs the class name, message and backtrace, then checks the
 * configuration and the time of the last report before calling RunCrashHandler. RunCrashHandler
 * writes the environment report to the log, then starts the reporter with the log and
 * configuration file names; the log file is kept when the start succeeds. The configuration,
 * clock, program start, current gradebook and screen information all come through replaceable
 * callbacks.
 */
#include "core/apperrors.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <typeinfo>

#include "base/appdirs.h"
#include "base/exceptions.h"
#include "base/format.h"
#include "base/regional.h"
#include "base/safefile.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/logsetup.h"
#include "core/ovixvers.h"
#include "opf/log.h"

extern char** environ;

namespace notilo {

// Cleared by the handler's destructor only when it points to that handler.
TExceptionHandler* GExceptionHandler = nullptr;

namespace {

constexpr int kMaxBacktraceFrames = 64;

void LogError(const std::string& message) { Log(message, lsError); }

void FlushLog() { GLog().Flush(); }

std::string LogFileName() { return GFileLogger ? GFileLogger->FileName() : std::string(); }

// Falls back to the raw mangled name when demangling fails; the demangled buffer is released with
// free.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

std::string ExceptionClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  return Demangle(typeid(e).name());
}

std::string DescribeScreenObject(const TScreenObjectInfo& info) {
  return Format("%s, (%s, %s)", info.Caption.c_str(), info.ClassName.c_str(), info.Name.c_str());
}

// Whole seconds between two date-times, as the report interval counts them.
int64_t SecondsBetween(TDateTime a, TDateTime b) {
  // Date-times count days, so the absolute difference times 86400 gives seconds; the small addend
  // keeps a difference of exactly 1 s stored as 0.9999999 from flooring to 0.
  return static_cast<int64_t>(std::floor(std::fabs(a - b) * 86400.0 + 1e-6));
}

// An environment entry as the crash report shows it: the value of a variable
// whose name suggests a password, key or token is hidden, since the report
// leaves the machine.
std::string ReportedEnvironmentEntry(const std::string& entry) {
  static const char* const secretWords[] = {"PASS", "SECRET", "TOKEN", "KEY", "AUTH", "CREDENTIAL"};
  const size_t equals = entry.find('=');
  // Matching is by substring on the upper-cased name: "db_password=x" becomes "db_password=*****",
  // and a matching entry without '=' keeps its whole text followed by "=*****".
  const std::string name = UpperCase(entry.substr(0, equals));
  for (const char* word : secretWords)
    if (name.find(word) != std::string::npos) return entry.substr(0, equals) + "=*****";
  return entry;
}

}  // namespace

std::string SanitizeClientID(const std::string& clientID) {
  std::string result;
  for (char c : clientID) {
    const unsigned char u = static_cast<unsigned char>(c);
    // High bytes are rejected before isalnum, whose answer for them depends on the locale; "ab-12
    // ü" gives "ab12".
    if (u < 0x80 && std::isalnum(u)) result += c;
  }
  return result;
}

// The defaults use the real configuration, program start and clock; each callback can be replaced
// afterwards.
TExceptionHandler::TExceptionHandler()
    : OnGetEnvironment([] { return GEnvironment(); }),
      OnStartProgram([](const std::string& program, const std::vector<std::string>& args) {
        return StartDetached(program, args);
      }),
      OnGetNow([] { return Now(); }),
      CrashReporterPath(DefaultCrashReporterPath()) {}

TExceptionHandler::~TExceptionHandler() {
  if (GExceptionHandler == this) GExceptionHandler = nullptr;
}

std::string TExceptionHandler::DefaultCrashReporterPath() {
#ifdef _WIN32
  return ProgramFolder() + "sendcrashreport.exe";
#else
  return ProgramFolder() + "sendcrashreport";
#endif
}

void TExceptionHandler::HandleException(const std::exception& e) {
  try {
    DoHandle(ExceptionClassName(e), e.what(), &e);
  } catch (...) {
    // The last station must never raise: the event loop goes on.
  }
}

void TExceptionHandler::HandleUnknownException() {
  try {
    DoHandle("unknown", "", nullptr);
  } catch (...) {
  }
}

void TExceptionHandler::DoHandle(const std::string& className, const std::string& message, const std::exception* e) {
  if (e) {
    LogException(*e);
  } else {
    LogExceptionText(className, message);
  }
  // Without a configuration, or with reporting off, only the log entries are written.
  TEnvironment* config = OnGetEnvironment ? OnGetEnvironment() : nullptr;
  if (!config || !config->SendErrorReport()) return;
  const TDateTime now = OnGetNow();
  // The comparison is strictly greater, so with an interval of 60 an exception exactly 60 s after
  // the last report starts nothing. LastReport changes only when a report is started.
  if (SecondsBetween(now, LastReport) > config->MinReportInterval()) {
    LastReport = now;
    RunCrashHandler(*config);
  }
}

void TExceptionHandler::LogException(const std::exception& e) { LogExceptionText(ExceptionClassName(e), e.what()); }

void TExceptionHandler::LogExceptionText(const std::string& className, const std::string& message) {
  LogError(Format("Handled exception type \"%s\", message \"%s\"", className.c_str(), message.c_str()));
  LogBacktrace();
  FlushLog();
}

void TExceptionHandler::LogBacktrace() {
  void* frames[kMaxBacktraceFrames];
  // The frames are those of the current call stack, so they include the handler's own calls.
  const int count = backtrace(frames, kMaxBacktraceFrames);
  if (count <= 0) {
    LogError("Geen backtrace functie beschikbaar\"");
    return;
  }
  for (int i = 0; i < count; ++i) LogBacktraceFrame(frames[i]);
}

void TExceptionHandler::LogBacktraceFrame(void* address) {
  try {
    // Each frame is resolved on its own and any failure is swallowed, so one bad frame does not
    // stop the rest.
    void* frames[1] = {address};
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, 1), std::free);
    if (!symbols) return;
    LogError(Format("Backtrace: %s", symbols.get()[0]));
  } catch (...) {
  }
}

std::string TExceptionHandler::GetCurrentFileName() const {
  if (!OnGetCurrentDatabank) return std::string();
  const TDatabank* databank = OnGetCurrentDatabank();
  return databank ? databank->Filename() : std::string();
}

void TExceptionHandler::LogEnvironment() {
  const std::string exe = ExecutablePath();
  LogError("Program executable: " + exe);
  std::string version;
  LogError("Program version: " + (GetProgramVersion(version) ? version : std::string("Onbekend")));
  std::error_code ec;
  // Size and modification time are logged only for an existing regular file; the time uses the
  // regional short date format followed by hh:nn:ss.
  if (!exe.empty() && std::filesystem::is_regular_file(exe, ec)) {
    const auto size = std::filesystem::file_size(exe, ec);
    if (!ec) LogError(Format("Program executable size: %lld", static_cast<long long>(size)));
    struct stat st {};
    if (stat(exe.c_str(), &st) == 0) {
      struct tm local {};
      localtime_r(&st.st_mtime, &local);
      const TDateTime modified = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                local.tm_min, local.tm_sec);
      LogError(Format("Program executable date/time: %s",
                      FormatDateTime(RegionalSettings().ShortDateFormat + " hh:nn:ss", modified).c_str()));
    }
  }
  std::string env = "Program environment: ";
  std::set<std::string> seen;
  for (char** p = environ; p && *p; ++p) {
    // Duplicate entries are listed once; each goes on its own line after masking.
    if (!seen.insert(*p).second) continue;
    env += "\n";
    env += ReportedEnvironmentEntry(*p);
  }
  LogError(env);
  const TScreenInfo screens = OnGetScreenInfo ? OnGetScreenInfo() : TScreenInfo{};
  LogError(Format("Aantal open schermen: %d", static_cast<int>(screens.Windows.size())));
  for (const TScreenObjectInfo& window : screens.Windows) {
    LogError("Open scherm: " + DescribeScreenObject(window));
  }
  if (screens.ActiveWindow) LogError("Actief scherm: " + DescribeScreenObject(*screens.ActiveWindow));
  if (screens.FocusedControl) {
    const TScreenObjectInfo& c = *screens.FocusedControl;
    // Unlike DescribeScreenObject, the control line gives Name before ClassName and Caption.
    LogError(Format("Actieve control: %s, (%s, %s)", c.Name.c_str(), c.ClassName.c_str(), c.Caption.c_str()));
  }
  FlushLog();
}

std::vector<std::string> TExceptionHandler::CrashReporterArguments(const TEnvironment& config) const {
  // Order: -l log file and -c configuration file, then -p, -i and -u only when they have a value.
  // With Boekenmap "/data/boeken" and file "klas.ovx" the -p value is "/data/boeken/klas.ovx".
  std::vector<std::string> args{"-l", LogFileName(), "-c", config.ConfigFileName()};
  const std::string fileName = GetCurrentFileName();
  if (!fileName.empty()) {
    args.push_back("-p");
    args.push_back(IncludeTrailingPathDelimiter(config.Boekenmap()) + fileName);
  }
  if (!config.ErrorReportClientID().empty()) {
    args.push_back("-i");
    args.push_back(SanitizeClientID(config.ErrorReportClientID()));
  }
  if (!config.ErrorReportURL().empty()) {
    args.push_back("-u");
    args.push_back(config.ErrorReportURL());
  }
  return args;
}

void TExceptionHandler::RunCrashHandler(const TEnvironment& config) {
  // The environment report goes into the log before the reporter starts, since the reporter reads
  // that log.
  LogEnvironment();
  if (!FileExists(CrashReporterPath)) {
    LogError(Format("Cannot find crash handler \"%s\"", CrashReporterPath.c_str()));
    return;
  }
  const std::vector<std::string> args = CrashReporterArguments(config);
  std::string options;
  for (const std::string& a : args) options += a + "\n";
  LogError(Format("Executing  crash handler \"%s\" with options \"%s\"", CrashReporterPath.c_str(), options.c_str()));
  // Flushed so the reporter reads a complete log.
  FlushLog();
  // The reporter reads the log file after we exit, so the file must stay.
  if (OnStartProgram && OnStartProgram(CrashReporterPath, args)) KeepLogFile();
}

}  // namespace notilo
