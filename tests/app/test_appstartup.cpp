// The order of the run and its failure handling: what exists when the main
// window comes, that a failure still frees the status service and cleans up
// the log, and that a gradebook still open at the end is saved and its
// connection undone.
#include <QCoreApplication>
#include <QString>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/appstartup.h"
#include "app/logwindow.h"
#include "core/apperrors.h"
#include "core/config.h"
#include "core/logsetup.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "core/status.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "server/restvisitor.h"
#include "tests/app/app_fixture.h"
#include "ui/binding/mediatormanager.h"
#include "ui/common/guard.h"
#include "ui/common/prompts.h"

namespace notilo {
namespace {

using testing::AppTest;

// Records every box the run shows and answers OK.
struct TRecordedPrompts : TPrompts {
  // Points at the caller's vector, which must outlive these prompts while they are installed.
  std::vector<TPromptRequest>* asked;
  explicit TRecordedPrompts(std::vector<TPromptRequest>* a) : asked(a) {}
  TModalResult Ask(TPromptRequest& request) override {
    // A copy is kept so the test can later check Type, Text and Details.
    asked->push_back(request);
    return mrOK;
  }
};

// Records the REST calls the save makes; a PUT fails when asked to.
class TRecordingConnection : public TRESTConnection {
public:
  bool LoginExpired() override { return false; }
  int Connect(TEnvironment*) override { return 0; }
  TJSONData RESTGetList(const std::string& resource, const std::string&, const std::string&) override {
    Calls.push_back("GET " + resource);
    return TJSONData::array();
  }
  int64_t RESTPost(const std::string& resource, const TJSONData&) override {
    Calls.push_back("POST " + resource);
    // IDs come from the call count after recording: the first call returns 101.
    return 100 + static_cast<int>(Calls.size());
  }
  void RESTPut(const std::string& resource, const TJSONData&, int64_t id) override {
    Calls.push_back("PUT " + resource + " " + std::to_string(id));
    // The call is recorded before the throw, so a failed PUT still appears in Calls.
    if (FailPut) throw ENotilo("Server weigert");
  }
  void RESTDelete(const std::string& resource, const std::string& id) override {
    Calls.push_back("DELETE " + resource + " " + id);
  }
  std::vector<std::string> Calls;
  bool FailPut = false;
};

class AppStartupTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    logFile_ = File("run.log");
  }
  void TearDown() override {
    // The connections are locals of the test bodies and are gone by now; this leaves no dangling
    // pointer behind.
    SetRESTConnection(nullptr);
    AppTest::TearDown();
  }
  std::string LoggingIni(bool keepLogs) {
    // KeepLogs=0 is what the tests rely on when they expect the log file to be gone after the run.
    return "[Logging]\nEnabled=1\nVerbose=1\nFileName=" + logFile_ + "\nKeepLogs=" + (keepLogs ? "1" : "0") + "\n";
  }
  // Opens a gradebook as the main window would, with the ID 7.
  void OpenGradebook(bool forced) {
    // The handler gives the new gradebook the entry's ID as its OID, which is why the tests expect
    // "PUT notilo 7".
    SetOpenNotiloHandler([](const std::string&, const std::string&, const std::string&, const std::string&, int id) {
      auto notilo = std::make_unique<TNotilo>();
      notilo->OID().SetAsInt64(id);
      SetGNotilo(std::move(notilo));
    });
    TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Werkboek", TEnvironment::CurrentSchooljaar());
    entry->SetID(7);
    entry->SetForced(forced);
    OpenDatabank(entry, false);
    // Marks the freshly opened gradebook clean before the test changes it.
    GNotilo()->SetObjectState(posClean);
  }

  std::string logFile_;
};

TEST_F(AppStartupTest, EverythingTheMainWindowNeedsExistsWhenItComes) {
  WriteIni(LoggingIni(true) + "[Configuration]\nPersistence=pmLocal\n");
  // Set before the run so the test can check afterwards that the run cleared it.
  StatusHandler = [](const std::string&) {};
  bool ran = false;
  const int result = RunApplication([&] {
    ran = true;
    const TEnvironment* config = GEnvironment();
    EXPECT_NE(config, nullptr);
    EXPECT_FALSE(config->NewConfig());
    EXPECT_FALSE(GRemoteMode);
    EXPECT_NE(GFileLogger, nullptr);
    // Verbose=1 in the ini yields the full log level.
    EXPECT_EQ(GLog().LogLevel(), llFull);
    EXPECT_NE(GExceptionHandler, nullptr);
    EXPECT_TRUE(GExceptionHandler->OnGetCurrentDatabank);
    EXPECT_TRUE(GExceptionHandler->OnGetScreenInfo);
    TtiOPFManager& manager = GTIOPFManager();
    // The default layer is NullObject even with Persistence=pmLocal.
    EXPECT_EQ(manager.DefaultPersistenceLayerName(), "NullObject");
    TOID oid;
    manager.DefaultOIDGenerator().AssignNextOID(oid);
    EXPECT_GE(oid.AsInt64(), TtiOIDGeneratorInt64::DefaultFirst);
    EXPECT_TRUE(manager.VisitorManager().GroupExists("LoadNotilo"));
    EXPECT_EQ(manager.VisitorManager().VisitorCount("LoadNotilo"), 1);
    // The program's registrations and the standard ones.
    EXPECT_GE(GMediatorManager().Count(), 19);
    // The status stack exists: a pushed message comes back.
    PushStatus("eerst");
    PushStatus("dan");
    PopStatus();
    EXPECT_EQ(CurrentStatus(), "eerst");
    // A value other than 0 shows that RunApplication passes the callback's result out.
    return 3;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, 3);
  EXPECT_FALSE(StatusHandler);
  const std::string log = ReadFile(logFile_);
  // The debug listing of layers must be in the file, with NullObject after it.
  const size_t listing = log.find("Debug The following tiOPF Persistence Layers are available:\n");
  ASSERT_NE(listing, std::string::npos) << log;
  EXPECT_NE(log.find("Debug    * NullObject\n", listing), std::string::npos) << log;
}

TEST_F(AppStartupTest, RunningTwiceRegistersEveryVisitorOnce) {
  WriteIni("[Configuration]\nPersistence=pmRemote\n");
  RunApplication([] { return 0; });
  // Clearing the configuration makes the second run read the ini again; the count of 1 shows
  // visitors are not registered twice.
  SetGEnvironment(nullptr);
  RunApplication([] {
    EXPECT_TRUE(GRemoteMode);
    EXPECT_EQ(GTIOPFManager().VisitorManager().VisitorCount("LoadNotilo"), 1);
    return 0;
  });
}

// One process may run a local and then a remote run (as the tests do): the
// second saves to the server, not to a local store the first one left behind.
TEST_F(AppStartupTest, ARemoteRunAfterALocalOneSavesToTheServer) {
  WriteIni("[Configuration]\nPersistence=pmLocal\n");
  RunApplication([] { return 0; });
  SetGEnvironment(nullptr);
  WriteIni("[Configuration]\nPersistence=pmRemote\n");
  TRecordingConnection connection;
  SetRESTConnection(&connection);
  RunApplication([this] {
    OpenGradebook(true);
    GNotilo()->SetVersie(3);
    return 0;
  });
  // A single PUT and no GET or POST: the save goes only to the recorded connection.
  EXPECT_EQ(connection.Calls, std::vector<std::string>{"PUT notilo 7"});
}

TEST_F(AppStartupTest, WithLoggingOffNothingIsWrittenAnywhere) {
  WriteIni("[Logging]\nEnabled=0\nFileName=" + logFile_ + "\n");
  RunApplication([] {
    EXPECT_EQ(GLog().SinkCount(), 0);
    EXPECT_EQ(GFileLogger, nullptr);
    // With a sink present, this error line would create the file.
    Log("niets", lsError);
    return 0;
  });
  EXPECT_FALSE(std::filesystem::exists(logFile_));
}

TEST_F(AppStartupTest, AConfigurationThatCannotBeReadEndsTheRunAfterFreeingTheStatusService) {
  // An unknown login type makes reading the configuration throw EConvertError before the callback
  // is reached.
  WriteIni("[Configuration]\nDefaultLoginType=fax\n");
  StatusHandler = [](const std::string&) {};
  bool ran = false;
  try {
    RunApplication([&] {
      ran = true;
      return 0;
    });
    ADD_FAILURE() << "The run went on";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Not a valid login type: \"fax\"");
  }
  EXPECT_FALSE(ran);
  EXPECT_FALSE(StatusHandler);
}

TEST_F(AppStartupTest, AFailureThatEndsTheStartIsShownInABoxWhenADisplayIsThere) {
  std::vector<TPromptRequest> asked;
  // SetPrompts hands back the previous prompts, which the test puts back at the end.
  std::unique_ptr<TPrompts> previous = SetPrompts(std::make_unique<TRecordedPrompts>(&asked));
  WriteIni("[Configuration]\nDefaultLoginType=fax\n");
  std::exception_ptr failure;
  try {
    RunApplication([] { return 0; });
  } catch (...) {
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  // The second argument alone decides whether a box is shown; the result is 1 either way.
  EXPECT_EQ(ReportStartupFailure(failure, false), 1);
  EXPECT_TRUE(asked.empty()) << "without a display only standard error";
  EXPECT_EQ(ReportStartupFailure(failure, true), 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Type, mtError);
  EXPECT_EQ(asked[0].Text, "Not a valid login type: \"fax\"");
  EXPECT_FALSE(HasDisplay()) << "the tests run offscreen";
  SetPrompts(std::move(previous));
}

TEST_F(AppStartupTest, AFailureWhileTheMainWindowIsMadeStillCleansUpTheLog) {
  // With KeepLogs=0 the log file must still be removed after a failing run.
  WriteIni(LoggingIni(false));
  StatusHandler = [](const std::string&) {};
  EXPECT_THROW(RunApplication([]() -> int {
                 Log("bijna klaar", lsError);
                 EXPECT_TRUE(std::filesystem::exists(GFileLogger->FileName()));
                 throw ENotilo("Hoofdvenster mislukt");
               }),
               ENotilo);
  EXPECT_FALSE(StatusHandler);
  EXPECT_FALSE(std::filesystem::exists(logFile_));
  EXPECT_EQ(GLog().SinkCount(), 0);
}

TEST_F(AppStartupTest, AGradebookStillOpenAtTheEndIsSavedAndItsConnectionUndone) {
  WriteIni("[Configuration]\nPersistence=pmRemote\n");
  TRecordingConnection connection;
  SetRESTConnection(&connection);
  RunApplication([this] {
    OpenGradebook(true);
    GNotilo()->SetVersie(3);
    // Connects the named database so the test can see that the run disconnects it.
    GTIOPFManager().ConnectDatabase(kNotiloConnectionName, "", "OVIX", "OVIX");
    return 0;
  });
  EXPECT_EQ(connection.Calls, std::vector<std::string>{"PUT notilo 7"});
  EXPECT_FALSE(GTIOPFManager().DatabaseExists(kNotiloConnectionName));
}

TEST_F(AppStartupTest, NothingIsSavedWhenTheMainWindowClosedTheGradebook) {
  WriteIni("[Configuration]\nPersistence=pmRemote\n");
  TRecordingConnection connection;
  SetRESTConnection(&connection);
  RunApplication([this] {
    OpenGradebook(false);
    GNotilo()->SetVersie(3);
    // Closing inside the callback leaves nothing open at the end, so no REST call is expected.
    CloseDatabank();
    return 0;
  });
  EXPECT_TRUE(connection.Calls.empty());
}

// The run's own last save failing is told with what is not stored; it never
// ends the program through an unhandled exception.
TEST_F(AppStartupTest, AFailedSaveAtTheEndIsToldAndSkipsTheDisconnectionButStillCleansUp) {
  std::vector<TPromptRequest> asked;
  std::unique_ptr<TPrompts> previous = SetPrompts(std::make_unique<TRecordedPrompts>(&asked));
  WriteIni(LoggingIni(false) + "[Configuration]\nPersistence=pmRemote\n");
  TRecordingConnection connection;
  // Each PUT now throws ENotilo("Server weigert") after being recorded.
  connection.FailPut = true;
  SetRESTConnection(&connection);
  StatusHandler = [](const std::string&) {};
  int result = -1;
  EXPECT_NO_THROW(result = RunApplication([this] {
                    OpenGradebook(true);
                    GNotilo()->SetVersie(3);
                    GTIOPFManager().ConnectDatabase(kNotiloConnectionName, "", "OVIX", "OVIX");
                    return 0;
                  }));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Type, mtError);
  // rfind with position 0 returns 0 only when the text starts with the sentence.
  EXPECT_EQ(asked[0].Text.rfind("Het notiloje kon bij het afsluiten niet bewaard worden.", 0), 0u) << asked[0].Text;
  EXPECT_NE(asked[0].Details.find("Fout bij bewaren gegevens: Server weigert"), std::string::npos)
      << asked[0].Details;
  // A failed save leaves the connection in place; the test disconnects it itself at the end.
  EXPECT_TRUE(GTIOPFManager().DatabaseExists(kNotiloConnectionName));
  EXPECT_FALSE(StatusHandler);
  EXPECT_FALSE(std::filesystem::exists(logFile_));
  GTIOPFManager().DisconnectDatabase(kNotiloConnectionName);
  SetPrompts(std::move(previous));
}

TEST_F(AppStartupTest, TheExceptionHandlerNamesTheCurrentGradebookAndIsTheApplicationsEvent) {
  WriteIni(LoggingIni(true));
  RunApplication([this] {
    // With no gradebook open, the handler reports none.
    EXPECT_EQ(GExceptionHandler->OnGetCurrentDatabank(), nullptr);
    OpenGradebook(false);
    EXPECT_EQ(GExceptionHandler->OnGetCurrentDatabank(), GDatabank());
    CloseDatabank();
    // Before the main window, an exception goes to the handler alone: no box.
    Guard([] { throw ENotilo("Kapot voor het hoofdvenster"); });
    return 0;
  });
  const std::string log = ReadFile(logFile_);
  EXPECT_NE(log.find("Handled exception type \"ENotilo\""), std::string::npos) << log;
  EXPECT_NE(log.find("Kapot voor het hoofdvenster"), std::string::npos) << log;
}

TEST_F(AppStartupTest, LoggingToTheWindowShowsEveryLineUntilTheWindowIsClosed) {
  WriteIni(LoggingIni(true) + "ToGUI=1\n");
  InitModules();
  RunApplication([] {
    TLogWindowForm* window = LogWindow();
    EXPECT_NE(window, nullptr);
    // Avoids dereferencing a null window after the failed expectation.
    if (window == nullptr) return 0;
    EXPECT_TRUE(window->isVisible());
    Log("in het venster", lsError);
    // The window shows the level word before the text.
    EXPECT_NE(window->Memo()->toPlainText().toStdString().find("Error in het venster"), std::string::npos);
    return 0;
  });
  // The window goes before the application; a line logged later reaches only the file.
  CloseLogWindow();
  EXPECT_EQ(LogWindow(), nullptr);
  // Logged after the window is closed, so this line can only be found in the file.
  Log("na het venster", lsError);
  EXPECT_NE(ReadFile(logFile_).find("na het venster"), std::string::npos);
}

}  // namespace
}  // namespace notilo

namespace notilo::testing {
namespace {

// A file name in a legacy 8-bit encoding reaches the configuration as the
// bytes given, never with the letter replaced by U+FFFD.
TEST_F(AppTest, TheCommandLineIsReadFromTheBytesOfArgv) {
  char name[] = "notiloje";
  char option[] = "-f";
  // The high byte must reach the configuration unchanged.
  char file[] = "caf\xE9.fdb";
  char* argv[] = {name, option, file, nullptr};
  // argc 3 covers the program name and two arguments, leaving out the null terminator.
  TArgvApplication arguments(application_, 3, argv);
  EXPECT_EQ(arguments.Title(), application_.Title());
  TApplicationBase* previous = GApplication;
  // Swapped only while the configuration is built, because it reads the command line from
  // GApplication at that point.
  GApplication = &arguments;
  TEnvironment config(true);
  GApplication = previous;
  // The file is taken from the start folder, its name's bytes unchanged.
  EXPECT_EQ(std::filesystem::path(config.DBFilename()).filename().string(), "caf\xE9.fdb");
}

}  // namespace
}  // namespace notilo::testing
