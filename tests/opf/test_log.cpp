/*
 * Tests the log formatting, the severity names and levels, and the global log GLog() with its file
 * and callback sinks. Events become text through FormatLogEvent, are filtered by the level set
 * with SetLogLevel, and reach only the registered sinks. IsLogged answers whether a line would be
 * written at all. The sink tests share the one global log, so their fixture releases every sink
 * before and after each test and puts the level back to llMedium.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "opf/log.h"

namespace notilo {
namespace {

TEST(FormatLogEvent, PrefixLayoutAndContinuationIndent) {
  // The prefix is the 19-character time, a space, the thread number right-aligned in four places,
  // a space, the short severity padded to five and a space: 31 characters in all, which is why
  // continuation lines are indented by 31 spaces.
  TtiLogEvent e{"2026-12-12 13:51:14", 1, lsDebug, "Entering TMainForm.CheckNewConfig"};
  EXPECT_EQ(FormatLogEvent(e), "2026-12-12 13:51:14    1 Debug Entering TMainForm.CheckNewConfig");
  // Both "\r\n" and "\n" break the message into lines, and the carriage return does not appear in
  // the output.
  e = {"2026-01-02 03:04:05", 12, lsSQL, "GET notilo\r\nline two\nline three"};
  const std::string indent(31, ' ');
  EXPECT_EQ(FormatLogEvent(e), "2026-01-02 03:04:05   12 SQL   GET notilo\n" + indent + "line two\n" + indent +
                                   "line three");
  // A four-digit thread number fills its column exactly, and an empty message still leaves the
  // space after the severity.
  e = {"2026-01-02 03:04:05", 1234, lsError, ""};
  EXPECT_EQ(FormatLogEvent(e), "2026-01-02 03:04:05 1234 Error ");
}

TEST(LogSeverity, NamesAndShortNamesInTheirFixedOrder) {
  const char* names[] = {"Normal",  "Information", "Object", "Visitor", "DBConnection", "AcceptVisitor",
                         "Query",   "Debug",       "Warning", "Error", "SQL"};
  const char* shorts[] = {"Norm", "Info", "Obj", "Vis", "DBCon", "AVis", "Query", "Debug", "Warn", "Error", "SQL"};
  // Indexing the arrays by the enum value needs the severities to run from 0 at lsNormal up to
  // lsSQL in this order.
  for (int s = lsNormal; s <= lsSQL; ++s) {
    EXPECT_STREQ(LogSeverityName(static_cast<TtiLogSeverity>(s)), names[s]);
    EXPECT_STREQ(LogSeverityShortName(static_cast<TtiLogSeverity>(s)), shorts[s]);
  }
}

TEST(LogLevelIncludes, SeveritiesPerLevel) {
  // Columns: llMinimal, llMedium, llFull.
  struct Row {
    TtiLogSeverity severity;
    bool minimal, medium, full;
  };
  // Read across: llMinimal takes only lsUserInfo, lsWarning and lsError, llMedium adds lsNormal,
  // and llFull takes every severity.
  const Row rows[] = {
      {lsNormal, false, true, true},       {lsUserInfo, true, true, true},   {lsObjCreation, false, false, true},
      {lsVisitor, false, false, true},     {lsConnection, false, false, true}, {lsAcceptVisitor, false, false, true},
      {lsQueryTiming, false, false, true}, {lsDebug, false, false, true},    {lsWarning, true, true, true},
      {lsError, true, true, true},         {lsSQL, false, false, true}};
  for (const Row& r : rows) {
    EXPECT_EQ(LogLevelIncludes(llMinimal, r.severity), r.minimal) << LogSeverityName(r.severity);
    EXPECT_EQ(LogLevelIncludes(llMedium, r.severity), r.medium) << LogSeverityName(r.severity);
    EXPECT_EQ(LogLevelIncludes(llFull, r.severity), r.full) << LogSeverityName(r.severity);
  }
}

class LogSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    // GLog() is one process-wide log, so sinks left by an earlier test are released here.
    GLog().Release();
    // Each test gets its own folder, named after the test and removed first so no old log file is
    // appended to.
    dir = std::filesystem::temp_directory_path() /
          ("notilo-log-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
  }
  void TearDown() override {
    GLog().Release();
    // Restores llMedium, the level IsLoggedFollowsTheLevelAndTheSinks expects at its start.
    GLog().SetLogLevel(llMedium);
    std::filesystem::remove_all(dir);
  }
  static std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir;
};

TEST_F(LogSinkTest, FileSinkCreatesTheFolderAppendsAndWritesOnlyTheLevel) {
  // The Log subfolder does not exist yet, so the sink has to create it.
  const auto file = dir / "Log" / "notilo.Log";
  auto* sink = static_cast<TtiLogToFile*>(GLog().RegisterSink(std::make_unique<TtiLogToFile>(file.string())));
  EXPECT_EQ(sink->FileName(), file.string());
  GLog().SetLogLevel(llMinimal);
  Log("zichtbaar", lsUserInfo);
  Log("verborgen", lsNormal);
  LogFmt(lsError, "fout %d: %s", 7, "kapot");
  // Flush makes the buffered lines readable from the file while the sink is still registered.
  GLog().Flush();
  const std::string text = readFile(file);
  // At llMinimal the lsUserInfo and lsError lines are written and the lsNormal one is not; "Info"
  // is padded to five, hence two spaces after it.
  EXPECT_NE(text.find(" Info  zichtbaar\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" Error fout 7: kapot\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("verborgen"), std::string::npos);
  GLog().Release();
  // A new sink on the same file after Release must append; rfind with position 0 checks that the
  // new content starts with all of the old text.
  GLog().RegisterSink(std::make_unique<TtiLogToFile>(file.string()));
  Log("daarna", lsWarning);
  GLog().Release();
  const std::string after = readFile(file);
  EXPECT_EQ(after.rfind(text, 0), 0u) << "appends, never truncates";
  EXPECT_NE(after.find(" Warn  daarna\n"), std::string::npos);
}

TEST_F(LogSinkTest, CallbackSinkGetsEventsFromEveryThreadWithTheirNumbers) {
  std::vector<TtiLogEvent> events;
  GLog().RegisterSink(std::make_unique<TtiLogToCallback>([&](const TtiLogEvent& e) { events.push_back(e); }));
  GLog().SetLogLevel(llFull);
  Log("hier", lsDebug);
  std::thread t([] { Log("daar", lsDebug); });
  t.join();
  // No Flush is called, so the callback must have received both events by the time the thread is
  // joined.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].ThreadID, events[1].ThreadID);
  EXPECT_EQ(events[0].DateTime.size(), 19u);
  EXPECT_EQ(events[1].Message, "daar");
}

TEST_F(LogSinkTest, LinesFromManyThreadsAreAllWrittenWhole) {
  const auto file = dir / "threads.Log";
  GLog().RegisterSink(std::make_unique<TtiLogToFile>(file.string()));
  GLog().SetLogLevel(llFull);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) LogFmt(lsDebug, "thread %d line %d", t, i);
    });
  for (auto& th : threads) th.join();
  GLog().Release();
  std::ifstream in(file);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // Characters 24 to 30 are the space after the thread number, the padded severity and its
    // space, and the message starts at 31; a line split or mixed with another thread's would fail
    // these checks.
    EXPECT_EQ(line.substr(24, 7), " Debug ") << line;
    EXPECT_EQ(line.substr(31, 7), "thread ") << line;
  }
  // Four threads of 250 lines each: all 1000 lines must reach the file.
  EXPECT_EQ(count, 1000);
}

TEST_F(LogSinkTest, NoSinkNoWork) {
  EXPECT_EQ(GLog().SinkCount(), 0);
  // Without a sink nothing is logged, not even lsError, which every level includes, and Log then
  // returns without effect.
  EXPECT_FALSE(GLog().IsLogged(lsError));
  Log("nergens", lsError);
}

// Callers make a line only when IsLogged says it is written, so the answer
// must follow every change of the level and of the sinks.
TEST_F(LogSinkTest, IsLoggedFollowsTheLevelAndTheSinks) {
  auto sink = std::make_unique<TtiLogToCallback>([](const TtiLogEvent&) {});
  TtiLogSink* registered = GLog().RegisterSink(std::move(sink));
  const auto logged = [] {
    std::string out;
    for (TtiLogSeverity s : {lsNormal, lsAcceptVisitor, lsError, lsSQL}) out += GLog().IsLogged(s) ? 'T' : 'F';
    return out;
  };
  // At llMedium lsNormal and lsError are logged and lsAcceptVisitor and lsSQL are not, as in the
  // level table above.
  EXPECT_EQ(logged(), "TFTF") << "medium";
  GLog().SetLogLevel(llFull);
  EXPECT_EQ(logged(), "TTTT");
  GLog().SetLogLevel(llMinimal);
  EXPECT_EQ(logged(), "FFTF");
  GLog().SetLogLevel(llFull);
  // Unregistering the only sink turns every answer false even at llFull.
  GLog().UnregisterSink(registered);
  EXPECT_EQ(logged(), "FFFF") << "no sink";
  GLog().RegisterSink(std::make_unique<TtiLogToCallback>([](const TtiLogEvent&) {}));
  EXPECT_EQ(logged(), "TTTT");
  GLog().Release();
  EXPECT_EQ(logged(), "FFFF") << "released";
}

TEST(TtiLogToFile, DefaultFileNameBesideTheProgram) {
  // The name is the given folder, then Log, then the program name, a space and the date, with the
  // .Log extension.
  EXPECT_EQ(TtiLogToFile::DefaultFileName("/opt/notilo/", "notilo", "2026-12-12"),
            "/opt/notilo/Log/notilo 2026-12-12.Log");
}

}  // namespace
}  // namespace notilo
