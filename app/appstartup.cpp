#include "app/appstartup.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/logwindow.h"
#include "base/cmdline.h"
#include "base/exceptions.h"
#include "core/application.h"
#include "core/apperrors.h"
#include "core/config.h"
#include "core/logsetup.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "core/notilosynchro.h"
#include "core/status.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/common/application.h"
#include "ui/common/guard.h"
#include "ui/common/prompts.h"
#include "ui/common/savefailure.h"
#include "ui/main/frmmain.h"
#include "ui/print/dmprint.h"

namespace notilo {

namespace {

// Lets the application object own the exception handler: it goes with the
// application's children, at the very end of the run.
class TExceptionHandlerHolder : public QObject {
public:
  explicit TExceptionHandlerHolder(QObject* owner)
      : QObject(owner), handler_(std::make_unique<TExceptionHandler>()) {}
  TExceptionHandler& Handler() { return *handler_; }

private:
  std::unique_ptr<TExceptionHandler> handler_;
};

constexpr char sLaatsteNietBewaard[] = "Het notiloje kon bij het afsluiten niet bewaard worden.";

// The handler's own holder when there is no application object (tests of the core steps).
std::unique_ptr<TExceptionHandlerHolder> gOrphanHandler;

void PassToExceptionHandler(std::exception_ptr error) {
  if (GExceptionHandler == nullptr) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    GExceptionHandler->HandleException(e);
  } catch (...) {
    GExceptionHandler->HandleUnknownException();
  }
}

}  // namespace

TArgvApplication::TArgvApplication(const TApplicationBase& application, int argc, const char* const* argv)
    : application_(application), arguments_(ArgumentsFromArgv(argc, argv)) {}

void InitModules() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterRESTMappings();
  RegisterSynchroTypes();
  TOvixFunctionLibrary::Register();
  InstallNotiloSaveHook();
  InstallLogWindow();
}

void CreateExceptionHandler() {
  TExceptionHandlerHolder* holder = nullptr;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    holder = new TExceptionHandlerHolder(app);
  } else {
    gOrphanHandler = std::make_unique<TExceptionHandlerHolder>(nullptr);
    holder = gOrphanHandler.get();
  }
  TExceptionHandler& handler = holder->Handler();
  handler.OnGetCurrentDatabank = [] { return GDatabank(); };
  InstallScreenInfo(handler);
  GExceptionHandler = &handler;
  SetApplicationExceptionEvent(&PassToExceptionHandler);
}

void InitApplication() {
  CreateGEnvironment();
  const TEnvironment& config = *GEnvironment();
  GRemoteMode = config.IsRemote();
  if (config.Logging())
    SetupLogging(config.Verbose(), config.LogToConsole(), true, config.LogToGUI(), config.LogLevel(),
                 config.LogFileName());
  CreateExceptionHandler();
}

void RegisterPersistence() {
  TtiOPFManager& manager = GTIOPFManager();
  manager.SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
  manager.SetDefaultOIDGenerator(std::make_unique<TtiOIDGeneratorInt64>());
  // Each registration replaces its groups, so every run gets the visitors of
  // its own mode, whatever an earlier run in the same process registered.
  RegisterRESTVisitors();
  RegisterLocalVisitors();
  RegisterMediators();
  RegisterFallBackMediators();
}

void LogPersistenceLayers() {
  Log("The following tiOPF Persistence Layers are available:", lsDebug);
  for (const std::string& name : GTIOPFManager().PersistenceLayers().LayerNames()) Log("   * " + name, lsDebug);
}

void SaveCurrentNotilo() {
  if (HasGDatabank()) SaveNotiloData(GNotilo());
}

void DisconnectNotiloDatabase() {
  TtiOPFManager& manager = GTIOPFManager();
  const TtiPersistenceLayer* layer = manager.PersistenceLayers().DefaultPersistenceLayer();
  if (layer != nullptr && layer->DBConnectionPools().Exists(kNotiloConnectionName))
    manager.DisconnectDatabase(kNotiloConnectionName);
}

void DoneApplication() {
  // The last save of a local gradebook is stored before anything is let go. A
  // failure is told with what is not stored; it never ends the run unhandled.
  const bool saved = SaveOrShowFailure(sLaatsteNietBewaard, [] {
    SaveCurrentNotilo();
    CommitLocalAction();
  });
  if (saved) DisconnectNotiloDatabase();
}

namespace {

void CleanupRunLogging() {
  const TEnvironment* config = GEnvironment();
  if (config != nullptr) CleanupLogging(config->Logging(), config->KeepLogs());
}

}  // namespace

int RunApplication(const std::function<int()>& runMainWindow) {
  InitStatus();
  int result = 0;
  try {
    InitApplication();
    RegisterPersistence();
    LogPersistenceLayers();
    result = runMainWindow();
    DoneApplication();
  } catch (...) {
    DoneStatus();
    CleanupRunLogging();
    throw;
  }
  DoneStatus();
  CleanupRunLogging();
  return result;
}

namespace {

int RunMainForm(TNotiloApplication& app) {
  // The log window must not keep the run going once the main window closed.
  app.setQuitOnLastWindowClosed(false);
  // One teacher action is one transaction of a local gradebook: its saves are
  // committed together once the event loop has nothing left to do.
  SetLocalCommitsAtIdle(true);
  const QMetaObject::Connection idle =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                       [] { Guard([] { CommitOrShowFailure([] { CommitLocalAction(); }); }); });
  struct TEnd {
    QMetaObject::Connection idle;
    ~TEnd() {
      QObject::disconnect(idle);
      SetLocalCommitsAtIdle(false);
    }
  } end{idle};
  TMainForm form;
  QObject::connect(&form, &TMainForm::formClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  form.show();
  return app.exec();
}

// What the run time says of an exception that ended the program.
void ReportUnhandled(std::exception_ptr error) {
  std::string className = "Exception";
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    className = e.ClassName();
    message = e.Message();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown exception";
  }
  std::fprintf(stderr, "An unhandled exception occurred: %s: %s\n", className.c_str(), message.c_str());
}

}  // namespace

bool HasDisplay() {
  if (QGuiApplication::instance() == nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int ReportStartupFailure(std::exception_ptr error, bool display) {
  ReportUnhandled(error);
  // Started from a menu, the teacher never sees standard error.
  if (display) Guard([&] { MessageDlg("Fout", ExceptionMessage(error), mtError, {ButtonOK()}); });
  return 1;
}

int NotilojeMain(int argc, char** argv) {
  try {
    InitModules();
    TNotiloApplication app(argc, argv);
    UseCNumericLocale();
    TArgvApplication arguments(app, argc, argv);
    GApplication = &arguments;
    InitRegionalSettings();
    struct TEnd {
      ~TEnd() {
        CloseLogWindow();
        GApplication = nullptr;
      }
    } end;
    try {
      return RunApplication([&app] { return RunMainForm(app); });
    } catch (...) {
      return ReportStartupFailure(std::current_exception(), HasDisplay());
    }
  } catch (...) {
    ReportUnhandled(std::current_exception());
    return 1;
  }
}

}  // namespace notilo
