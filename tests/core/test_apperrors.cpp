/*
 * Tests TExceptionHandler with its environment, clock, program start and screen info replaced by
 * callbacks. The log lines it writes are caught through a callback sink. Each test raises an
 * exception a chosen number of seconds after a fixed moment, then inspects the messages, their
 * severities and the programs the handler asked to start. The fixture writes a small script into a
 * per-process temporary folder, so the reporter path exists. Other tests cover the report
 * interval, reporter arguments, reported windows, failures inside the handler, the global pointer
 * on destruction and the choice of version text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "core/apperrors.h"
#include "core/config.h"
#include "core/logsetup.h"
#include "core/ovixvers.h"
#include "opf/log.h"

namespace notilo {
namespace {

namespace fs = std::filesystem;

// ETestFailure derives from Exception. Its name is what the first test expects in the logged type.
NOTILO_DECLARE_EXCEPTION(ETestFailure, Exception);

struct Started {
  std::string program;
  std::vector<std::string> args;
};

// A handler whose log lines, clock and started programs the test sees.
class ExceptionHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    GLog().SetLogLevel(llFull);
    // Registered after the level is raised to llFull. Every message and severity the handler logs
    // lands in the two vectors until TearDown removes the sink.
    sink = GLog().RegisterSink(std::make_unique<TtiLogToCallback>([this](const TtiLogEvent& e) {
      lines.push_back(e.Message);
      severities.push_back(e.Severity);
    }));
    // The process id in the folder name keeps concurrent test processes apart.
    folder = fs::temp_directory_path() / ("notilo-apperrors-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    reporter = (folder / "sendcrashreport").string();
    // The script never runs, because OnStartProgram is replaced. The file only has to exist; a
    // missing reporter is only logged, as MissingReporterIsOnlyLogged shows.
    std::ofstream(reporter) << "#!/bin/sh\n";
    env.SetSendErrorReport(true);
    env.SetMinReportInterval(15);
    env.SetBoekenmap("/srv/boeken");
    env.SetConfigFileName("/home/leraar/.config/OVIX Notiloje/notilo.ini");
    handler.CrashReporterPath = reporter;
    // The callbacks capture this. The handler is a member, so they never outlive the fixture.
    handler.OnGetEnvironment = [this] { return &env; };
    handler.OnGetNow = [this] { return now; };
    handler.OnStartProgram = [this](const std::string& program, const std::vector<std::string>& args) {
      started.push_back({program, args});
      // Returning true reports a successful start without running anything.
      return true;
    };
  }
  void TearDown() override {
    GLog().UnregisterSink(sink);
    fs::remove_all(folder);
  }
  // rfind(start, 0) == 0 is a starts-with test on each logged message.
  bool Logged(const std::string& start) const {
    for (const std::string& l : lines) {
      if (l.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  void Raise(double secondsLater) {
    // The time is counted in days, so seconds are divided by 86400. Raise(16) is 16 seconds after
    // the fixed moment.
    now = EncodeDateTime(2024, 3, 1, 10, 0, 0) + secondsLater / 86400.0;
    handler.HandleException(ETestFailure("kapot"));
  }

  TtiLogSink* sink = nullptr;
  std::vector<std::string> lines;
  std::vector<TtiLogSeverity> severities;
  fs::path folder;
  std::string reporter;
  TEnvironment env{false};
  TExceptionHandler handler;
  TDateTime now = 0;
  std::vector<Started> started;
};

TEST_F(ExceptionHandlerTest, LogsTheExceptionWithItsBacktraceAsErrors) {
  // With reporting off the handler only logs: no program starts and no program details appear.
  env.SetSendErrorReport(false);
  Raise(0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Handled exception type \"ETestFailure\", message \"kapot\"");
  EXPECT_TRUE(Logged("Backtrace: "));
  for (TtiLogSeverity s : severities) EXPECT_EQ(s, lsError);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(Logged("Program executable: "));

  lines.clear();
  handler.HandleException(std::runtime_error("plat"));
  EXPECT_EQ(lines[0], "Handled exception type \"std::runtime_error\", message \"plat\"");
}

// With the 15-second interval, a raise at 0 reports and one at 10 is skipped. One at 16 reports,
// and one at 31 is skipped because it is exactly 15 seconds after the last report, so more than 15
// must pass.
TEST_F(ExceptionHandlerTest, ReportsAtMostOncePerInterval) {
  Raise(0);
  Raise(10);
  EXPECT_EQ(started.size(), 1u);
  Raise(16);
  EXPECT_EQ(started.size(), 2u);
  Raise(31);
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(ExceptionHandlerTest, CrashReporterArguments) {
  TDatabanken databanken;
  TDatabank* databank = databanken.AddDatabank("Wiskunde", 2023);
  databank->SetFilename("wiskunde.ndb");
  struct Case {
    const char* name;
    TDatabank* current;
    std::string clientID;
    std::string url;
    std::vector<std::string> args;
  };
  const std::string config = "/home/leraar/.config/OVIX Notiloje/notilo.ini";
  // The client id keeps only letters and digits: "ab-12 C" becomes "ab12C" and "-- " becomes
  // empty, yet "-i" is still passed. Without a URL or a databank, "-u" and "-p" are left out. The
  // -p path joins Boekenmap and the databank's file name.
  const Case cases[] = {
      {"all", databank, "ab-12 C", "https://crash.example/report",
       {"-l", "", "-c", config, "-p", "/srv/boeken/wiskunde.ndb", "-i", "ab12C", "-u", "https://crash.example/report"}},
      {"no gradebook", nullptr, "", "", {"-l", "", "-c", config}},
      {"client id without letters", nullptr, "-- ", "", {"-l", "", "-c", config, "-i", ""}},
  };
  for (const Case& c : cases) {
    handler.OnGetCurrentDatabank = [&c] { return c.current; };
    env.SetErrorReportClientID(c.clientID);
    env.SetErrorReportURL(c.url);
    started.clear();
    // LastReport is reset so the interval does not block later cases, which all raise at 0
    // seconds.
    handler.LastReport = 0;
    Raise(0);
    ASSERT_EQ(started.size(), 1u) << c.name;
    EXPECT_EQ(started[0].program, reporter);
    EXPECT_EQ(started[0].args, c.args) << c.name;
  }
  // The reporter reads the log file after the program has ended.
  EXPECT_TRUE(LogFileKept());
  EXPECT_TRUE(Logged("Program executable: "));
  EXPECT_TRUE(Logged("Program version: "));
  EXPECT_TRUE(Logged("Program environment: "));
  EXPECT_TRUE(Logged("Aantal open schermen: 0"));
  // Logged matches by prefix, so this checks only the executing line up to the first option and
  // the line break that follows it.
  EXPECT_TRUE(Logged("Executing  crash handler \"" + reporter + "\" with options \"-l\n"));
}

TEST_F(ExceptionHandlerTest, ReportsTheWindowsTheUiNames) {
  // Windows are logged as caption, class and name. The focused control is expected name first,
  // then class, then caption.
  handler.OnGetScreenInfo = [] {
    TScreenInfo info;
    info.Windows.push_back({"Punten", "TfrmPunten", "frmPunten"});
    info.ActiveWindow = TScreenObjectInfo{"Punten", "TfrmPunten", "frmPunten"};
    info.FocusedControl = TScreenObjectInfo{"12", "TEdit", "edtPunt"};
    return info;
  };
  Raise(0);
  EXPECT_TRUE(Logged("Aantal open schermen: 1"));
  EXPECT_TRUE(Logged("Open scherm: Punten, (TfrmPunten, frmPunten)"));
  EXPECT_TRUE(Logged("Actief scherm: Punten, (TfrmPunten, frmPunten)"));
  EXPECT_TRUE(Logged("Actieve control: edtPunt, (TEdit, 12)"));
}

TEST_F(ExceptionHandlerTest, MissingReporterIsOnlyLogged) {
  // A path inside a folder that does not exist.
  handler.CrashReporterPath = (folder / "nowhere" / "sendcrashreport").string();
  Raise(0);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(Logged("Cannot find crash handler \"" + handler.CrashReporterPath + "\""));
  EXPECT_FALSE(Logged("Executing"));
}

TEST_F(ExceptionHandlerTest, FailuresInsideTheHandlerAreSwallowed) {
  // The start callback throws. Both HandleException and HandleUnknownException must keep that
  // inside the handler.
  handler.OnStartProgram = [](const std::string&, const std::vector<std::string>&) -> bool {
    throw std::runtime_error("fork failed");
  };
  EXPECT_NO_THROW(Raise(0));
  EXPECT_NO_THROW(handler.HandleUnknownException());
}

TEST_F(ExceptionHandlerTest, DestroyingTheHandlerClearsTheGlobal) {
  auto other = std::make_unique<TExceptionHandler>();
  // The global points at the handler being destroyed, so its destructor sets it to nullptr.
  GExceptionHandler = other.get();
  other.reset();
  EXPECT_EQ(GExceptionHandler, nullptr);
}

TEST(ProgramVersion, ProductVersionFirstThenFileVersion) {
  // A non-empty product version wins. Otherwise the file version is used, and both empty give an
  // empty text.
  EXPECT_EQ(ChooseVersionText("1.2.3", "1.2.3.4"), "1.2.3");
  EXPECT_EQ(ChooseVersionText("", "1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(ChooseVersionText("", ""), "");
  std::string version;
  EXPECT_TRUE(GetProgramVersion(version));
  EXPECT_FALSE(version.empty());
}

}  // namespace
}  // namespace notilo
