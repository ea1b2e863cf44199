/*
 * Tests the logging setup. LogLevelFor maps flags to a level, SetupLogging attaches file, console
 * and window sinks to the global log GLog and fills GFileLogger and GConsoleLogger, CleanupLogging
 * deletes or keeps the log file, and DefaultLogFileName builds the daily file name. Because these
 * loggers are process-wide, the fixture clears the global log, both pointers and the window
 * factory around each test, and gives each test its own temp folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/appdirs.h"
#include "core/logsetup.h"

namespace notilo {
namespace {

TEST(LogLevelFor, VerboseAndLevelTable) {
  struct Case {
    bool verbose;
    int level;
    TtiLogLevel expected;
  };
  // Verbose gives llFull in the cases shown. Otherwise levels 1, 2 and 3 give Minimal, Medium and
  // Full, and any other level, including 0, 4 and -1, gives Medium.
  const Case cases[] = {{true, 1, llFull},    {true, 0, llFull},     {false, 1, llMinimal}, {false, 2, llMedium},
                        {false, 3, llFull},   {false, 0, llMedium},  {false, 4, llMedium},  {false, -1, llMedium}};
  for (const Case& c : cases) EXPECT_EQ(LogLevelFor(c.verbose, c.level), c.expected) << c.verbose << "/" << c.level;
}

class LogSetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Clears sinks and pointers left by an earlier test so the checks see only this test's setup.
    GLog().Release();
    GFileLogger = nullptr;
    GConsoleLogger = nullptr;
    // The folder is named after the current test and recreated empty, so leftovers from an earlier
    // run do not count.
    dir = std::filesystem::temp_directory_path() /
          ("notilo-logsetup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    file = (dir / "eigen.log").string();
  }
  void TearDown() override {
    GLog().Release();
    GFileLogger = nullptr;
    GConsoleLogger = nullptr;
    // The factory lambda may capture a finished test's locals, so it is reset here.
    SetLogWindowFactory(nullptr);
    std::filesystem::remove_all(dir);
  }
  static std::string readFile(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir;
  std::string file;
};

TEST_F(LogSetupTest, NamedFileIsAppendedToAsGivenAndDeletedAtTheEnd) {
  { std::ofstream(file) << "eerder\n"; }
  SetupLogging(false, false, true, false, 2, file);
  ASSERT_NE(GFileLogger, nullptr);
  EXPECT_EQ(GFileLogger->FileName(), file);
  EXPECT_EQ(GConsoleLogger, nullptr);
  EXPECT_EQ(GLog().LogLevel(), llMedium);
  // At llMedium a normal message is written with the " Norm  " tag and a debug message is not.
  Log("regel", lsNormal);
  Log("niet", lsDebug);
  const std::string text = readFile(file);
  EXPECT_EQ(text.rfind("eerder\n", 0), 0u);
  EXPECT_NE(text.find(" Norm  regel\n"), std::string::npos);
  EXPECT_EQ(text.find("niet"), std::string::npos);
  // With logging on and logs not kept, cleanup deletes the file, nulls GFileLogger and removes
  // every sink.
  CleanupLogging(true, false);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(GFileLogger, nullptr);
  EXPECT_EQ(GLog().SinkCount(), 0);
}

TEST_F(LogSetupTest, FileStaysWhenKeptOrLoggingOff) {
  struct Case {
    bool logging, keepLogs, keepRequested;
  };
  // There are three ways to keep the file: keepLogs set, logging off, or KeepLogFile called before
  // cleanup.
  const Case cases[] = {{true, true, false}, {false, false, false}, {true, false, true}};
  for (const Case& c : cases) {
    SetupLogging(false, false, true, false, 1, file);
    Log("bewaard", lsError);
    if (c.keepRequested) KeepLogFile();
    CleanupLogging(c.logging, c.keepLogs);
    EXPECT_TRUE(std::filesystem::exists(file)) << c.logging << c.keepLogs << c.keepRequested;
    // The fixture resets only once per test, so the loop resets the log itself between cases.
    GLog().Release();
    GFileLogger = nullptr;
  }
  EXPECT_TRUE(LogFileKept());
}

TEST_F(LogSetupTest, ConsoleAndWindowSinksOnlyWhenAsked) {
  int windowLines = 0;
  // The factory's sink counts each event it receives.
  SetLogWindowFactory([&] {
    return std::make_unique<TtiLogToCallback>([&](const TtiLogEvent&) { ++windowLines; });
  });
  // Here a console sink is made and verbose gives llFull. It is the only sink, and no file logger
  // exists.
  SetupLogging(true, true, false, false, 1, "");
  EXPECT_NE(GConsoleLogger, nullptr);
  EXPECT_EQ(GFileLogger, nullptr);
  EXPECT_EQ(GLog().LogLevel(), llFull);
  EXPECT_EQ(GLog().SinkCount(), 1);
  GLog().Release();
  // Level 3 gives llFull, so the SQL message reaches the window sink exactly once.
  SetupLogging(false, false, false, true, 3, "");
  Log("venster", lsSQL);
  EXPECT_EQ(windowLines, 1);
  CleanupLogging(true, false);  // no file sink: nothing to delete
}

TEST(DefaultLogFileName, LogFolderBesideTheProgramOneFilePerDay) {
  // The name is the program folder, "Log/", the program name and a space, then a ten-character
  // date and ".Log".
  const std::string name = DefaultLogFileName();
  const std::string prefix = ProgramFolder() + "Log/" + ProgramName() + " ";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  const std::string rest = name.substr(prefix.size());
  EXPECT_EQ(rest.size(), std::string("yyyy-mm-dd.Log").size()) << rest;
  EXPECT_EQ(rest.substr(10), ".Log");
}

}  // namespace
}  // namespace notilo
