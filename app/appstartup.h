#pragma once
// The run from start to end: the order in which the application object, the
// status service, the configuration, the log, the crash handling, the
// persistence registrations and the main window come up, and in which the
// open gradebook is saved and disconnected at the end.
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/numericlocale.h"
#include "core/application.h"

namespace notilo {

// The application as the core reads it: the title of the application object
// and the arguments as the bytes of argv (after Qt took out its own options),
// never decoded and re-encoded, so a file name arrives as it was given.
class TArgvApplication : public TApplicationBase {
public:
  TArgvApplication(const TApplicationBase& application, int argc, const char* const* argv);
  std::vector<std::string> Arguments() const override { return arguments_; }
  std::string Title() const override { return application_.Title(); }

private:
  const TApplicationBase& application_;
  std::vector<std::string> arguments_;
};

// The program's own module registrations that come before everything else:
// the REST mappings, the server record types, the report functions, the save
// hook and the log window sink. Once; later calls do nothing.
void InitModules();

// Creates the configuration, sets GRemoteMode, sets up the log when Logging
// is on and creates the exception handler.
void InitApplication();
// GExceptionHandler, owned by the application object (freed with it), asked
// for the current gradebook entry and the open windows; it becomes the
// application's exception event.
void CreateExceptionHandler();
// The default layer "NullObject", a 64-bit OID generator, the REST visitors,
// the program's mediators and the standard ones.
void RegisterPersistence();
// The Debug lines naming every registered persistence layer.
void LogPersistenceLayers();

// SaveCurrentNotilo and the commit of a local gradebook's last action, then
// DisconnectNotiloDatabase; a failed save is shown in the save-failure box
// (the connection then stays) and never raised.
void DoneApplication();
// Saves the gradebook of the current entry, when there is one.
void SaveCurrentNotilo();
// Disconnects the connection "notilo" of the default layer when it exists.
void DisconnectNotiloDatabase();

// From InitStatus to CleanupLogging: InitApplication, RegisterPersistence and
// the layer listing, then `runMainWindow` (the main window and the event
// loop, its result is returned), then DoneApplication. A failure anywhere
// after InitStatus still runs DoneStatus and CleanupLogging and is then
// passed on.
int RunApplication(const std::function<int()>& runMainWindow);

// The whole main routine of the program; a failure ends it with a report on
// standard error and exit code 1.
int NotilojeMain(int argc, char** argv);
// True when windows can be seen: an application object on a real display.
bool HasDisplay();
// Ends a run that failed: the report on standard error and, with a display,
// the message in an error box; the exit code 1.
int ReportStartupFailure(std::exception_ptr error, bool display);

}  // namespace notilo
