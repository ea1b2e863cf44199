#pragma once
// The last station of every exception that no code handles: the exception and
// its backtrace go into the log and, when error reporting is on, the external
// crash reporter is started at most once per configured interval.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace notilo {

class TDatabank;
class TEnvironment;

// One window or control as the environment report names it.
struct TScreenObjectInfo {
  std::string Caption;  // for a control: its text
  std::string ClassName;
  std::string Name;
};

// What the windows layer knows about its open windows at the moment of a crash.
struct TScreenInfo {
  std::vector<TScreenObjectInfo> Windows;
  std::optional<TScreenObjectInfo> ActiveWindow;
  std::optional<TScreenObjectInfo> FocusedControl;
};

class TExceptionHandler {
public:
  using TGetDatabankEvent = std::function<TDatabank*()>;

  TExceptionHandler();
  virtual ~TExceptionHandler();
  TExceptionHandler(const TExceptionHandler&) = delete;
  TExceptionHandler& operator=(const TExceptionHandler&) = delete;

  // The application's exception event; never raises.
  void HandleException(const std::exception& e);
  // The same for a thrown value that is no std::exception.
  void HandleUnknownException();

  virtual void LogException(const std::exception& e);
  // One "Backtrace: " line for the code address.
  void LogBacktraceFrame(void* address);
  // The Filename of the current gradebook entry; empty without one.
  std::string GetCurrentFileName() const;
  void LogEnvironment();
  void RunCrashHandler(const TEnvironment& config);

  // The crash reporter beside the running program.
  static std::string DefaultCrashReporterPath();
  // Its arguments for the configuration and the current entry, in order.
  std::vector<std::string> CrashReporterArguments(const TEnvironment& config) const;

  // The current gradebook entry (the open gradebook's), or null.
  TGetDatabankEvent OnGetCurrentDatabank;
  // Set by the windows layer; without it no windows are reported.
  std::function<TScreenInfo()> OnGetScreenInfo;
  // The configuration; GEnvironment unless replaced.
  std::function<TEnvironment*()> OnGetEnvironment;
  // Starts a program without waiting for it; StartDetached unless replaced.
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> OnStartProgram;
  std::function<TDateTime()> OnGetNow;
  std::string CrashReporterPath;

  // When the crash reporter was last started in this run; 0 before.
  TDateTime LastReport = 0;

private:
  void DoHandle(const std::string& className, const std::string& message, const std::exception* e);
  void LogExceptionText(const std::string& className, const std::string& message);
  void LogBacktrace();
};

// The one handler of the run; null when there is none.
extern TExceptionHandler* GExceptionHandler;

// Removes every character that is not an ASCII letter or digit.
std::string SanitizeClientID(const std::string& clientID);

}  // namespace notilo
