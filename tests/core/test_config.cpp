/*
 * Tests for the configuration environment, which reads an INI file and the program's command line
 * into settings and writes them back. Each test points XDG_CONFIG_HOME at a fresh temporary folder
 * and installs a fake application whose arguments and title feed the environment. Load builds a
 * new environment every time, so a save followed by another Load reads back exactly what was
 * written. Reading tests are tables of cases that rewrite the file before each check. Status
 * messages are captured through StatusHandler, which lets the tests check the order of messages
 * shown and taken back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/appdirs.h"
#include "base/inifile.h"
#include "base/safefile.h"
#include "core/application.h"
#include "core/config.h"
#include "core/status.h"

namespace notilo {
namespace {

namespace fs = std::filesystem;

// Stands in for the global application. The environment takes its command line from Arguments and
// names the configuration folder after Title, so ConfigDir must use this same title.
class FakeApplication : public TApplicationBase {
public:
  std::vector<std::string> Arguments() const override { return args; }
  std::string Title() const override { return "OVIX Notiloje"; }
  std::vector<std::string> args;
};

// A private XDG_CONFIG_HOME and application for each test.
class ConfigTest : public ::testing::Test {
protected:
  // mkdtemp fills in the XXXXXX of pattern in place, which is why pattern.data() is passed. base_
  // keeps a trailing slash so that file names can be appended directly. GApplication and the
  // status system are set up before any environment is built, because building one reads the
  // arguments and shows status.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "notilo-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern + "/";
    setenv("XDG_CONFIG_HOME", base_.c_str(), 1);
    GApplication = &app_;
    InitStatus();
  }
  // Undoes SetUp in reverse order and deletes the whole temporary tree, including any extra files
  // and links a test made.
  void TearDown() override {
    DoneStatus();
    GApplication = nullptr;
    fs::remove_all(base_);
  }
  // The folder the environment is expected to use: the base from XDG_CONFIG_HOME followed by the
  // application title.
  std::string ConfigDir() const { return base_ + "OVIX Notiloje/"; }
  std::string ConfigFile() const { return ConfigDir() + "notilo.ini"; }
  // A fresh base has no configuration folder, so it is created before the file is written.
  void WriteConfigFile(const std::string& text) {
    fs::create_directories(ConfigDir());
    WriteFileSafely(ConfigFile(), text);
  }
  // Extra files go beside the configuration folder, not in it, so that they are only read when
  // named with -c.
  std::string WriteExtra(const std::string& name, const std::string& text) {
    WriteFileSafely(base_ + name, text);
    return base_ + name;
  }
  // The arguments must be in place before construction, because the constructor with true reads
  // both the file and the command line.
  std::unique_ptr<TEnvironment> Load(std::vector<std::string> args = {}) {
    app_.args = std::move(args);
    return std::make_unique<TEnvironment>(true);
  }
  // Returns the raw text, so tests can compare the exact key order, the blank lines between
  // sections and the values.
  std::string Saved() const {
    std::string text;
    ReadWholeFile(ConfigFile(), text);
    return text;
  }
  TIniFile SavedIni() const { return TIniFile(ConfigFile()); }

  std::string base_;
  FakeApplication app_;
};

using Check = std::function<void(const TEnvironment&)>;

// One reading case: a label for SCOPED_TRACE, the file text (or none), the arguments, and the
// checks run on the loaded environment.
struct ReadCase {
  const char* name;
  const char* file;  // nullptr: no configuration file
  std::vector<std::string> args;
  Check check;
};

class ConfigReadTest : public ConfigTest {
protected:
  // The file is removed before each case so that a case without a file really has none, and no
  // earlier case's keys carry over.
  void Run(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      fs::remove(ConfigFile());
      if (c.file) WriteConfigFile(c.file);
      c.check(*Load(c.args));
    }
  }
};

TEST_F(ConfigReadTest, FileKeysAndDefaults) {
  // Computed once and captured by reference in the lambdas that compare default folders.
  const std::string programFolder = ProgramFolder();
  Run({
      {"no file gives the defaults", nullptr, {},
       [&](const TEnvironment& e) {
         // With no file on disk the environment reports a new configuration. It is remote rather
         // than local, allows both login types and has no sync user (-1).
         EXPECT_TRUE(e.NewConfig());
         EXPECT_TRUE(e.IsRemote());
         EXPECT_FALSE(e.IsLocal());
         EXPECT_EQ(e.LoginTypes(), (TLoginTypes{ltUser, ltOffice365}));
         EXPECT_EQ(e.DefaultLoginType(), ltUser);
         EXPECT_EQ(e.SyncUserID(), -1);
         EXPECT_EQ(e.SyncLoginType(), ltUser);
         EXPECT_TRUE(e.SaveSyncPassword());
         EXPECT_FALSE(e.KeepLogs());
         EXPECT_FALSE(e.Logging());
         EXPECT_EQ(e.DBUsername(), "OvixPunt");
         EXPECT_EQ(e.DBPassword(), "Puntlijst");
         EXPECT_TRUE(e.Embedded());
         EXPECT_EQ(e.MinReportInterval(), 15);
         EXPECT_EQ(e.ReportFontName(), "Helvetica");
         // The Forms and book folders both default to subfolders of the program folder, each with
         // a trailing delimiter.
         EXPECT_EQ(e.FormsDir(), programFolder + "Forms/");
         EXPECT_EQ(e.Boekenmap(), programFolder + "notilo/");
         EXPECT_EQ(e.ConfigFileName(), e.GetConfigDir(false) + "notilo.ini");
       }},
      {"existing file is no new configuration", "[Configuration]\n", {},
       [](const TEnvironment& e) { EXPECT_FALSE(e.NewConfig()); }},
      {"Enabled without KeepLogs keeps the logs", "[Logging]\nEnabled=1\n", {},
       [](const TEnvironment& e) {
         // The file sets Enabled but has no KeepLogs key, and KeepLogs is still expected to be
         // true.
         EXPECT_TRUE(e.Logging());
         EXPECT_TRUE(e.KeepLogs());
       }},
      {"SendErrorReport switches logging on", "[Logging]\nEnabled=0\nSendErrorReport=1\n", {},
       [](const TEnvironment& e) {
         // SendErrorReport=1 turns Logging on even though Enabled=0, but KeepLogs stays false
         // because it follows Enabled, not reporting.
         EXPECT_TRUE(e.Logging());
         EXPECT_TRUE(e.SendErrorReport());
         EXPECT_FALSE(e.KeepLogs());
       }},
      {"MinReportInterval 0 gives 1", "[Logging]\nMinReportInterval=0\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.MinReportInterval(), 1); }},
      {"MinReportInterval negative gives 1", "[Logging]\nMinReportInterval=-5\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.MinReportInterval(), 1); }},
      {"LoginTypes office365 in brackets", "[Configuration]\nLoginTypes=[office365]\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.LoginTypes(), TLoginTypes{ltOffice365}); }},
      {"LoginTypes empty", "[Configuration]\nLoginTypes=\n", {},
       [](const TEnvironment& e) { EXPECT_TRUE(e.LoginTypes().Empty()); }},
      {"LoginTypes in capitals", "[Configuration]\nLoginTypes=USER, OFFICE365\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.LoginTypes(), (TLoginTypes{ltUser, ltOffice365})); }},
      {"unknown LoginType gives none", "[Synchronization]\nLoginType=bogus\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.SyncLoginType(), ltNone); }},
      {"empty LoginType gives none", "[Synchronization]\nLoginType=\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.SyncLoginType(), ltNone); }},
      {"user keys and the scrambled password",
       "[Configuration]\nDefaultLoginType=Office365\n"
       "[Synchronization]\nWebSite=https://school.example/\nUsername=jan\nWebsitePassword=2813011d2719\n"
       "UserID=12\nLoginType=office365\n",
       {},
       [](const TEnvironment& e) {
         // The file stores the scrambled text, while SyncPassword is expected to give the plain
         // text. WebsitePassword keeps the raw stored value.
         EXPECT_EQ(e.DefaultLoginType(), ltOffice365);
         EXPECT_EQ(e.SyncUser(), "jan");
         EXPECT_EQ(e.SyncPassword(), "geheim");
         EXPECT_EQ(e.WebsitePassword(), "2813011d2719");
         EXPECT_EQ(e.SyncUserID(), 12);
         EXPECT_EQ(e.SyncLoginType(), ltOffice365);
         EXPECT_TRUE(e.HasSyncCredentials());
       }},
      {"SavePassword off leaves the stored password unread",
       "[Synchronization]\nWebSite=w\nUsername=jan\nSavePassword=0\nWebsitePassword=2813011d2719\n", {},
       [](const TEnvironment& e) {
         // With SavePassword=0 the stored password is ignored. Without a password,
         // HasSyncCredentials is false even though the site and user are set.
         EXPECT_EQ(e.SyncPassword(), "");
         EXPECT_FALSE(e.HasSyncCredentials());
       }},
      {"a pair that is not hexadecimal counts as a blank", "[Synchronization]\nWebsitePassword=zz13x\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.SyncPassword(), std::string("o") + "e"); }},
      {"NoUserSave reads no user key",
       "[Configuration]\nNoUserSave=1\nPersistence=pmLocal\nAdminUserName=admin\n"
       "[Synchronization]\nUsername=jan\nWebsitePassword=2813011d2719\nUserID=12\nLoginType=user\n",
       {},
       [](const TEnvironment& e) {
         // NoUserSave wins over local mode. Even AdminUserName, which local mode normally reads,
         // stays empty, and the sync keys fall back to their empty values.
         EXPECT_TRUE(e.NoUserSave());
         EXPECT_EQ(e.AdminUserName(), "");
         EXPECT_EQ(e.SyncUser(), "");
         EXPECT_EQ(e.SyncPassword(), "");
         EXPECT_FALSE(e.SaveSyncPassword());
         EXPECT_EQ(e.SyncUserID(), -1);
         EXPECT_EQ(e.SyncLoginType(), ltNone);
       }},
      {"remote mode reads no local key",
       "[Configuration]\nUsername=other\nPassword=00\nEmbedded=0\nName=Boek\nAdminUserName=admin\n", {},
       [](const TEnvironment& e) {
         // Without Persistence=pmLocal the database keys in the file are ignored, so the built-in
         // user, password and embedded flag remain.
         EXPECT_EQ(e.DBUsername(), "OvixPunt");
         EXPECT_EQ(e.DBPassword(), "Puntlijst");
         EXPECT_TRUE(e.Embedded());
         EXPECT_EQ(e.DBName(), "");
         EXPECT_EQ(e.AdminUserName(), "");
       }},
      {"local mode reads the local keys and the gradebook list",
       "[Configuration]\nPersistence=PMLOCAL\nBoekenmap=/data/boeken\nUsername=other\nPassword=1fc1569e8fbec50da0\n"
       "Embedded=0\nAllowSQL=1\nName=Wiskunde\nFilename=wis.fdb\nAdminUserName=admin\n"
       "[Databanken]\nCount=3\nDatabank1=2015Wiskunde\nDatabank2=Klas\nDatabank3=2016Wiskunde\n"
       "[Databank_2015Wiskunde]\nFilename=w15.fdb\nLast=1\nSchooljaar=2015\n"
       "[Databank_Klas]\nFilename=k.fdb\n"
       "[Databank_2016Wiskunde]\nFilename=w16.fdb\nLast=1\nSchooljaar=2016\n",
       {},
       [](const TEnvironment& e) {
         // Persistence is matched without regard to case, since PMLOCAL selects local mode.
         EXPECT_TRUE(e.IsLocal());
         // A trailing delimiter is added to the book folder read from the file.
         EXPECT_EQ(e.Boekenmap(), "/data/boeken/");
         EXPECT_EQ(e.DBUsername(), "other");
         // The stored Password is the scrambled form of the default password (see
         // ScramblingAndNames), so it reads back as the same text.
         EXPECT_EQ(e.DBPassword(), "Puntlijst");
         EXPECT_FALSE(e.Embedded());
         EXPECT_TRUE(e.AllowSQL());
         EXPECT_EQ(e.DBName(), "Wiskunde");
         EXPECT_EQ(e.DBFilename(), "wis.fdb");
         EXPECT_EQ(e.AdminUserName(), "admin");
         // The list follows the Databank1..Count keys, and each entry's details come from its own
         // Databank_<key> section.
         ASSERT_EQ(e.Databanken().Count(), 3u);
         // The key "Klas" has no leading year, so the name is the whole key and the school year
         // falls back to the current one.
         EXPECT_EQ(e.Databanken().GetDatabank(1)->Name(), "Klas");
         EXPECT_EQ(e.Databanken().GetDatabank(1)->Schooljaar(), TEnvironment::CurrentSchooljaar());
         EXPECT_FALSE(e.Databanken().GetDatabank(0)->Last());  // the later Last wins
         EXPECT_TRUE(e.Databanken().GetDatabank(2)->Last());
         // Lookup ignores the case of the name but needs the exact school year, so 2014 finds
         // nothing.
         EXPECT_EQ(e.Databanken().FindDatabank("WISKUNDE", 2015)->Filename(), "w15.fdb");
         EXPECT_EQ(e.Databanken().FindDatabank("wiskunde", 2016)->Filename(), "w16.fdb");
         EXPECT_EQ(e.Databanken().FindDatabank("wiskunde", 2014), nullptr);
       }},
      {"Forms naming no folder gives the default", "[Configuration]\nForms=/no/such/folder\n", {},
       [&](const TEnvironment& e) { EXPECT_EQ(e.FormsDir(), programFolder + "Forms/"); }},
      {"Forms naming a folder is kept", "[Configuration]\nForms=/tmp\n", {},
       [](const TEnvironment& e) { EXPECT_EQ(e.FormsDir(), "/tmp"); }},
      {"booleans: empty gives the default, 0... false, anything else true",
       "[Configuration]\nOpenPuntenDefault=yes\nShowCalcToetsAantal=0x\nEmbedded=\nDesignDPI=96dpi\n", {},
       [](const TEnvironment& e) {
         // Boolean keys: any text other than an empty value or one starting with 0 counts as true.
         // An empty Embedded keeps its default of true.
         EXPECT_TRUE(e.OpenPuntenDefault());
         EXPECT_FALSE(e.ShowCalcToetsAantal());
         EXPECT_TRUE(e.Embedded());
         // "96dpi" is not a whole number, so DesignDPI ends up 0.
         EXPECT_EQ(e.DesignDPI(), 0);
       }},
  });
}

// Count comes from the file: the list holds the entries that are there,
// however large Count claims to be, and none that are not.
TEST_F(ConfigTest, GradebookListHoldsTheEntriesPresent) {
  // All three Databank_ sections are always present. Only the [Databanken] block varies, so the
  // cases show which keys actually select entries.
  const auto file = [](const std::string& databanken) {
    return "[Configuration]\nPersistence=pmLocal\n[Databanken]\n" + databanken +
           "[Databank_2015A]\nFilename=a.fdb\n[Databank_2016B]\nFilename=b.fdb\n[Databank_2017C]\nFilename=c.fdb\n";
  };
  // Expected results: a missing index is skipped; the key name matches in any case, but "03" and
  // "+2" are not read as index 3 or 2; a negative or non-numeric Count gives none; an empty value
  // still gives an entry with an empty file; a Count near INT_MAX still gives just the two entries
  // present.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Count=5\nDatabank1=2015A\nDatabank2=2016B\n", {"a.fdb", "b.fdb"}},
      {"Count=3\nDatabank1=2015A\nDatabank3=2017C\n", {"a.fdb", "c.fdb"}},
      {"Count=3\nDATABANK3=2017C\nDatabank1=2015A\nDatabank03=2016B\nDatabank+2=2016B\n", {"a.fdb", "c.fdb"}},
      {"Count=1\nDatabank1=2015A\nDatabank2=2016B\n", {"a.fdb"}},
      {"Count=-1\nDatabank1=2015A\n", {}},
      {"Count=many\nDatabank1=2015A\n", {}},
      {"Count=2\nDatabank1=\nDatabank2=2016B\n", {"", "b.fdb"}},
      {"Count=2147483647\nDatabank1=2015A\nDatabank2=2016B\n", {"a.fdb", "b.fdb"}},
  };
  for (const auto& [databanken, filenames] : cases) {
    SCOPED_TRACE(databanken);
    WriteConfigFile(file(databanken));
    const auto env = Load();
    std::vector<std::string> read;
    // Filenames are collected in list order, which follows the index, not the order of the keys in
    // the file.
    for (size_t i = 0; i < env->Databanken().Count(); ++i) read.push_back(env->Databanken().GetDatabank(i)->Filename());
    EXPECT_EQ(read, filenames);
  }
}

// Unlike the sync LoginType, which becomes ltNone when it is unknown, an unknown DefaultLoginType
// throws out of the constructor. FAIL is reached only if no exception is thrown.
TEST_F(ConfigTest, UnknownDefaultLoginTypeStopsTheReading) {
  WriteConfigFile("[Configuration]\nDefaultLoginType=bogus\n");
  try {
    Load();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Not a valid login type: \"bogus\"");
  }
}

TEST_F(ConfigReadTest, CommandLine) {
  // The two extra files differ only in ReportFontName, so the font tells which file was read.
  const std::string extra = WriteExtra("extra.ini", "[Configuration]\nReportFontName=Extra\n");
  const std::string other = WriteExtra("other.ini", "[Configuration]\nReportFontName=Other\n");
  const int year = TEnvironment::CurrentSchooljaar();
  // The entry is named with the current school year, so -d Boek resolves against it. Its file is
  // relative to the book folder.
  const std::string localList = "[Configuration]\nPersistence=pmLocal\n[Databanken]\nCount=1\nDatabank1=" +
                                std::to_string(year) + "Boek\n[Databank_" + std::to_string(year) +
                                "Boek]\nFilename=boek.fdb\nSchooljaar=" + std::to_string(year) + "\n";
  Run({
      {"-c reads a second file", nullptr, {"-c", extra},
       [&](const TEnvironment& e) {
         // A -c file replaces the configuration file name, and because it exists the configuration
         // is not new.
         EXPECT_EQ(e.ReportFontName(), "Extra");
         EXPECT_EQ(e.ConfigFileName(), extra);
         EXPECT_FALSE(e.NewConfig());
       }},
      {"long name after one dash", nullptr, {"-config", extra},
       [](const TEnvironment& e) { EXPECT_EQ(e.ReportFontName(), "Extra"); }},
      {"--config= reads the file", nullptr, {"--config=" + extra},
       [](const TEnvironment& e) { EXPECT_EQ(e.ReportFontName(), "Extra"); }},
      {"--config without = reads nothing", nullptr, {"--config", extra},
       [](const TEnvironment& e) {
         // A long option takes its value only after "=", so "--config" and the next argument are
         // not paired and nothing extra is read.
         EXPECT_EQ(e.ReportFontName(), "Helvetica");
         EXPECT_TRUE(e.NewConfig());
       }},
      {"-c as last argument reads nothing", nullptr, {"-c"},
       [](const TEnvironment& e) { EXPECT_TRUE(e.NewConfig()); }},
      {"-c followed by an option reads nothing", nullptr, {"-c", "-n"},
       [](const TEnvironment& e) {
         // An argument starting with a dash is not taken as the -c value. It is still parsed as
         // its own option, so -n sets ForceCreate.
         EXPECT_TRUE(e.NewConfig());
         EXPECT_TRUE(e.ForceCreate());
       }},
      {"letter counts before the long name", nullptr, {"--config=" + other, "-c", extra},
       [](const TEnvironment& e) { EXPECT_EQ(e.ReportFontName(), "Extra"); }},
      {"letter counts before the long name, other order", nullptr, {"-c", extra, "--config=" + other},
       [](const TEnvironment& e) { EXPECT_EQ(e.ReportFontName(), "Extra"); }},
      {"-c file's key replaces the --nousersave option", nullptr, {"--nousersave", "-c", extra},
       [](const TEnvironment& e) { EXPECT_FALSE(e.NoUserSave()); }},
      {"--nousersave alone", nullptr, {"--nousersave"},
       [](const TEnvironment& e) { EXPECT_TRUE(e.NoUserSave()); }},
      {"--sharedinstall clears the user", "[Synchronization]\nUsername=jan\nWebsitePassword=2813011d2719\nUserID=4\n",
       {"--sharedinstall"},
       [](const TEnvironment& e) {
         // --sharedinstall implies NoUserSave and drops the user keys found in the file.
         EXPECT_TRUE(e.NoUserSave());
         EXPECT_EQ(e.SyncUser(), "");
         EXPECT_EQ(e.SyncPassword(), "");
         EXPECT_FALSE(e.SaveSyncPassword());
         EXPECT_EQ(e.SyncUserID(), -1);
       }},
      {"-o without value keeps the mode", nullptr, {"-o"}, [](const TEnvironment& e) { EXPECT_TRUE(e.IsRemote()); }},
      {"--offline without = keeps the mode", nullptr, {"--offline"},
       [](const TEnvironment& e) { EXPECT_TRUE(e.IsRemote()); }},
      {"-o with any text goes local", nullptr, {"-o", "ja"}, [](const TEnvironment& e) { EXPECT_TRUE(e.IsLocal()); }},
      {"-l followed by -v", "[Logging]\nFileName=x.log\nLevel=2\n", {"-l", "-v"},
       [](const TEnvironment& e) {
         // "-v" right after "-l" is not taken as a log file name. The file name and level come
         // from the configuration file.
         EXPECT_TRUE(e.Logging());
         EXPECT_TRUE(e.Verbose());
         EXPECT_EQ(e.LogFileName(), "x.log");
         EXPECT_EQ(e.LogLevel(), 2);
       }},
      {"-l 0 with -v leaves Verbose", "[Logging]\nEnabled=1\nVerbose=0\n", {"-l", "0", "-v"},
       [](const TEnvironment& e) {
         // "-l 0" turns logging off. Verbose stays as the file set it, even though -v is given.
         EXPECT_FALSE(e.Logging());
         EXPECT_FALSE(e.Verbose());
       }},
      {"-l without -v clears Verbose", "[Logging]\nVerbose=1\n", {"-l"},
       [](const TEnvironment& e) { EXPECT_FALSE(e.Verbose()); }},
      {"-l 0 with -r switches logging on", "[Logging]\nSendErrorReport=0\n", {"-l", "0", "-r"},
       [](const TEnvironment& e) { EXPECT_TRUE(e.Logging()); }},
      {"-l 0 with -r and reporting already on", "[Logging]\nSendErrorReport=1\n", {"-l", "0", "-r"},
       [](const TEnvironment& e) { EXPECT_FALSE(e.Logging()); }},
      {"-l 3 is file and level", nullptr, {"-l", "3"},
       [](const TEnvironment& e) {
         // An all-digit value after -l is used as both the file name and the level. "3.log" is not
         // all digits, so the level is 1.
         EXPECT_EQ(e.LogFileName(), "3");
         EXPECT_EQ(e.LogLevel(), 3);
       }},
      {"-l 3.log is level 1", nullptr, {"-l", "3.log"},
       [](const TEnvironment& e) {
         EXPECT_EQ(e.LogFileName(), "3.log");
         EXPECT_EQ(e.LogLevel(), 1);
       }},
      {"-l console", nullptr, {"--log=console"},
       [](const TEnvironment& e) {
         // The value "console" sends the log to the console and leaves the log file name empty.
         EXPECT_TRUE(e.LogToConsole());
         EXPECT_EQ(e.LogFileName(), "");
       }},
      {"-u with -p keeps the password", nullptr, {"-p", "pw", "-u", "piet"},
       [](const TEnvironment& e) {
         // -p is given before -u and is still kept, so the password is not cleared just because -u
         // follows it.
         EXPECT_EQ(e.DBUsername(), "piet");
         EXPECT_EQ(e.DBPassword(), "pw");
       }},
      {"-u alone clears the password", nullptr, {"-u", "piet"},
       [](const TEnvironment& e) { EXPECT_EQ(e.DBPassword(), ""); }},
      {"-U given twice", nullptr, {"-U", "a", "-U", "b"}, [](const TEnvironment& e) { EXPECT_EQ(e.AdminUserName(), "b"); }},
      {"u and U differ", nullptr, {"-U", "a"},
       [](const TEnvironment& e) {
         // Option letters are case-sensitive: -U sets the admin user and leaves the database user
         // alone.
         EXPECT_EQ(e.DBUsername(), "OvixPunt");
         EXPECT_EQ(e.AdminUserName(), "a");
       }},
      {"-f wins over -d", localList.c_str(), {"-d", "Boek", "-f", "x.fdb"},
       [](const TEnvironment& e) {
         // -f is applied after -d. A relative path is resolved from the current folder, and no
         // list entry matches it, so the name is cleared.
         EXPECT_EQ(e.DBFilename(), (fs::current_path() / "x.fdb").string());
         EXPECT_EQ(e.DBName(), "");
       }},
      {"-f sets the name from the list", localList.c_str(), {"-f", DefaultBoekenmap() + "/boek.fdb"},
       [](const TEnvironment& e) { EXPECT_EQ(e.DBName(), "Boek"); }},
      {"-d finds the file of the current school year", localList.c_str(), {"-d", "boek"},
       [](const TEnvironment& e) { EXPECT_EQ(e.DBFilename(), "boek.fdb"); }},
      {"-d unknown clears the file", "[Configuration]\nPersistence=pmLocal\nFilename=old.fdb\n", {"-d", "Nieuw"},
       [](const TEnvironment& e) {
         // An unknown -d name is kept as the name, and the file read from the configuration is
         // cleared.
         EXPECT_EQ(e.DBName(), "Nieuw");
         EXPECT_EQ(e.DBFilename(), "");
       }},
      {"-m adds the delimiter", nullptr, {"-m", "/srv/boeken"},
       [](const TEnvironment& e) { EXPECT_EQ(e.Boekenmap(), "/srv/boeken/"); }},
      {"-e and -n", "[Configuration]\nPersistence=pmLocal\nEmbedded=0\n", {"-e", "-n"},
       [](const TEnvironment& e) {
         // -e sets Embedded over the file's Embedded=0, and -n sets ForceCreate.
         EXPECT_TRUE(e.Embedded());
         EXPECT_TRUE(e.ForceCreate());
       }},
      {"a missing -c file gives the defaults of the reading", "[Configuration]\nReportFontName=Mine\n",
       {"-c", "/no/such.ini"},
       [](const TEnvironment& e) {
         // A -c file that does not exist still replaces the first file's readable keys, so
         // ReportFontName returns to its default while ConfigFileName names the missing file.
         EXPECT_EQ(e.ReportFontName(), "Helvetica");
         EXPECT_EQ(e.ConfigFileName(), "/no/such.ini");
       }},
      {"current keys keep the first file's value", "[Logging]\nErrorReportURL=https://first/\nEnabled=1\n",
       {"-c", extra},
       [](const TEnvironment& e) {
         // Some keys keep the values read from the first file when the second file lacks them, as
         // ErrorReportURL and Enabled show here.
         EXPECT_EQ(e.ErrorReportURL(), "https://first/");
         EXPECT_TRUE(e.Logging());
       }},
  });
}

// "-f file" names the file at that path from the folder the program was
// started in, and finds the list's entry of that same file however it is reached.
TEST_F(ConfigReadTest, AFileNamedOnTheCommandLineIsTheFileAtThatPath) {
  const int year = TEnvironment::CurrentSchooljaar();
  // Real files are needed so that canonical paths and the link resolve to the same target.
  const std::string boeken = base_ + "boeken";
  fs::create_directories(boeken);
  WriteFileSafely(boeken + "/boek.fdb", "");
  // The link's canonical target is boek.fdb, which is how the "through a link" case finds the list
  // entry.
  fs::create_symlink(boeken + "/boek.fdb", base_ + "link.fdb");
  const std::string list = "[Databanken]\nCount=1\nDatabank1=" + std::to_string(year) + "Boek\n[Databank_" +
                           std::to_string(year) + "Boek]\nFilename=boek.fdb\nSchooljaar=" + std::to_string(year) +
                           "\n";
  const std::string withFolder = "[Configuration]\nPersistence=pmLocal\nBoekenmap=" + boeken + "\n" + list;
  const std::string withoutFolder = "[Configuration]\nPersistence=pmLocal\n" + list;
  // weakly_canonical resolves links and "..", so the expected value is the path that every way of
  // reaching the file must give.
  const std::string boek = fs::weakly_canonical(boeken + "/boek.fdb").string();
  const fs::path started = fs::current_path();
  struct TCase {
    const char* name;
    // A reference is enough because both strings outlive the cases array.
    const std::string& file;
    std::string startFolder;
    std::vector<std::string> args;
    std::string filename;
    std::string databank;
  };
  // "relative, started elsewhere" names a file that does not exist under base_. Its canonical path
  // matches no entry, so the name is empty. The last case shows that a book folder given after -f
  // still takes part in matching.
  const TCase cases[] = {
      {"absolute", withFolder, base_, {"-f", boeken + "/boek.fdb"}, boek, "Boek"},
      {"relative, started in the books folder", withFolder, boeken, {"-f", "boek.fdb"}, boek, "Boek"},
      {"relative, started elsewhere", withFolder, base_, {"-f", "boek.fdb"},
       fs::weakly_canonical(base_ + "boek.fdb").string(), ""},
      {"through a link", withFolder, base_, {"-f", "link.fdb"}, boek, "Boek"},
      {"through \"..\"", withFolder, boeken, {"-f", "../boeken/./boek.fdb"}, boek, "Boek"},
      {"the books folder given after it", withoutFolder, base_, {"-f", "boeken/boek.fdb", "-m", boeken}, boek,
       "Boek"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // -f paths are resolved against the current folder, so it is changed before Load.
    fs::current_path(c.startFolder);
    WriteConfigFile(c.file);
    const auto env = Load(c.args);
    // The start folder is restored at once, before any check, so later cases and tests resolve
    // paths from it.
    fs::current_path(started);
    EXPECT_EQ(env->DBFilename(), c.filename);
    EXPECT_EQ(env->DBName(), c.databank);
  }
}

// Reading shows its own message and then restores the previous one ("klaar"). Saving does the same
// with a message naming the file, giving the five entries expected.
TEST_F(ConfigTest, StatusIsShownAndTakenBack) {
  std::vector<std::string> shown;
  StatusHandler = [&](const std::string& m) { shown.push_back(m); };
  ShowStatus("klaar");
  auto env = Load();
  env->SaveConfig();
  EXPECT_EQ(shown, (std::vector<std::string>{"klaar", "Commandolijn parameters verwerken", "klaar",
                                             "Schrijven van configuratie in " + ConfigFile(), "klaar"}));
}

// Expected on saving: keys the environment does not set keep their place and value; OnlineModel
// and Offline are dropped; new keys are appended after the existing ones in each section; sections
// stay in file order, separated by a blank line.
TEST_F(ConfigTest, RemoteSaveKeepsUnknownKeysAndLocalKeys) {
  WriteConfigFile(
      "[Configuration]\nPersistence=pmRemote\nOnlineModel=1\nUnknown=u1\nBoekenmap=/old/\nPassword=abcd\n"
      "Username=olduser\nAllowSQL=1\nNoUserSave=0\nOffline=1\nLoginTypes=user\nDefaultLoginType=user\n"
      "[Vensters]\nMain=1,2,3\n"
      "[Logging]\nMinReportInterval=30\nKeepLogs=1\nSimulateErrorOnClose=0\n");
  auto env = Load();
  env->SetDBName("Boek");
  env->SetSyncWebSite("https://school.example/");
  env->SetSyncUser("jan");
  env->SetSyncPassword("geheim");
  env->SetSyncUserID(7);
  env->SetShowCalcToetsAantal(true);
  // The saved file still shows 30, so this value is expected not to be written.
  env->SetMinReportInterval(99);
  env->SaveConfig();
  // Read after saving because the Forms value depends on the program folder.
  const std::string forms = env->FormsDir();
  EXPECT_EQ(Saved(),
            "[Configuration]\nPersistence=pmRemote\nUnknown=u1\nBoekenmap=/old/\nPassword=abcd\nUsername=olduser\n"
            "AllowSQL=1\nNoUserSave=0\nLoginTypes=user\nDefaultLoginType=user\nName=Boek\nCreateScriptFileName=\n"
            "OpenPuntenDefault=0\nShowCalcToetsAantal=1\nShowNotSentOnChange=0\nDesignDPI=0\nForms=" + forms +
            "\nReportFontName=Helvetica\n"
            "\n[Vensters]\nMain=1,2,3\n"
            "\n[Logging]\nMinReportInterval=30\nKeepLogs=1\nSimulateErrorOnClose=0\nEnabled=0\nLevel=0\nVerbose=0\n"
            "ToConsole=0\nFileName=\nToGUI=0\nSendErrorReport=0\nErrorReportURL=\nErrorReportClientID=\n"
            "\n[Synchronization]\nWebSite=https://school.example/\nUsername=jan\nSavePassword=1\n"
            "WebsitePassword=2813011d2719\nUserID=7\nLoginType=user\nCheckUpdates=1\nDumpfile=\n");
  auto back = Load();
  EXPECT_TRUE(back->ShowCalcToetsAantal());
  EXPECT_EQ(back->SyncPassword(), "geheim");
  // Reloads the file and confirms that the 30 already in it is what comes back.
  EXPECT_EQ(back->MinReportInterval(), 30);  // never written
  EXPECT_FALSE(back->NewConfig());
}

// In local mode the database keys and the list are written. The default database password is
// stored scrambled, AllowSQL is not written, and the list sections come last.
TEST_F(ConfigTest, LocalSaveWritesLocalKeysAndTheList) {
  WriteConfigFile("[Configuration]\nPersistence=pmLocal\n");
  auto env = Load();
  TDatabank* boek = env->Databanken().AddDatabank("Boek", 2016);
  boek->SetFilename("boek.fdb");
  boek->SetLast(true);
  env->SetDBFilename("boek.fdb");
  env->SetBoekenmap("/srv/boeken");
  env->SetBackupDir("/srv/backup");
  env->SetDBUsername("piet");
  env->SetForceCreate(true);
  env->SetEmbedded(false);
  env->SetAllowSQL(true);
  env->SetDBCreateScriptFileName("maak.sql");
  env->SetAdminUserName("admin");
  env->SetSyncLoginType(ltNone);
  env->SaveConfig();
  const std::string forms = env->FormsDir();
  EXPECT_EQ(Saved(),
            "[Configuration]\nPersistence=pmLocal\nBoekenmap=/srv/boeken/\nBackupDir=/srv/backup\n"
            "Filename=boek.fdb\nPassword=1fc1569e8fbec50da0\nUsername=piet\nForceCreate=1\nEmbedded=0\nName=Boek\n"
            "CreateScriptFileName=maak.sql\nOpenPuntenDefault=0\nShowCalcToetsAantal=0\nShowNotSentOnChange=0\n"
            "DesignDPI=0\nForms=" + forms + "\nReportFontName=Helvetica\nAdminUserName=admin\n"
            "\n[Synchronization]\nWebSite=\nUsername=\nSavePassword=1\nWebsitePassword=\nUserID=-1\nLoginType=\n"
            "CheckUpdates=1\nDumpfile=\n"
            "\n[Logging]\nEnabled=0\nLevel=0\nVerbose=0\nToConsole=0\nFileName=\nToGUI=0\nSendErrorReport=0\n"
            "ErrorReportURL=\nErrorReportClientID=\n"
            "\n[Databanken]\nCount=1\nDatabank1=2016Boek\n"
            "\n[Databank_2016Boek]\nFilename=boek.fdb\nLast=1\nSchooljaar=2016\n");
  auto back = Load();
  EXPECT_EQ(back->SyncLoginType(), ltNone);
  // The stored scrambled Password unscrambles to the default, so DBPassword is unchanged after the
  // round trip.
  EXPECT_EQ(back->DBPassword(), "Puntlijst");
  EXPECT_FALSE(back->AllowSQL()) << "AllowSQL is never written";
  ASSERT_EQ(back->Databanken().Count(), 1u);
  EXPECT_EQ(back->Databanken().GetDatabank(0)->Schooljaar(), 2016);
  EXPECT_TRUE(back->Databanken().GetDatabank(0)->Last());
}

// With NoUserSave the user keys are written blank, with UserID -1. SavePassword stays as it was.
// The book list and the NoUserSave option itself are not written, so the option does not persist.
TEST_F(ConfigTest, NoUserSaveBlanksTheUserKeys) {
  WriteConfigFile(
      "[Configuration]\nPersistence=pmLocal\nAdminUserName=admin\n"
      "[Synchronization]\nUsername=jan\nSavePassword=1\nWebsitePassword=2813011d2719\nUserID=4\nLoginType=user\n");
  auto env = Load({"--nousersave"});
  env->SetSyncUser("piet");
  env->SetSyncPassword("x");
  env->Databanken().AddDatabank("Boek", 2016);
  env->SaveConfig();
  const TIniFile ini = SavedIni();
  EXPECT_EQ(ini.ReadString("Configuration", "AdminUserName", "x"), "");
  EXPECT_EQ(ini.ReadString("Synchronization", "Username", "x"), "");
  EXPECT_EQ(ini.ReadString("Synchronization", "WebsitePassword", "x"), "");
  EXPECT_EQ(ini.ReadString("Synchronization", "Password", "x"), "");
  EXPECT_EQ(ini.ReadString("Synchronization", "UserID", ""), "-1");
  EXPECT_EQ(ini.ReadString("Synchronization", "LoginType", "x"), "");
  EXPECT_EQ(ini.ReadString("Synchronization", "SavePassword", ""), "1");  // unchanged
  EXPECT_FALSE(ini.SectionExists("Databanken"));
  EXPECT_FALSE(ini.ValueExists("Configuration", "NoUserSave"));
}

// Turning off SaveSyncPassword blanks the stored password and writes SavePassword=0, while the
// password in memory stays usable for this run.
TEST_F(ConfigTest, UnsavedPasswordIsRemovedFromTheFile) {
  WriteConfigFile("[Synchronization]\nUsername=jan\nSavePassword=1\nWebsitePassword=2813011d2719\n");
  auto env = Load();
  EXPECT_EQ(env->SyncPassword(), "geheim");
  env->SetSaveSyncPassword(false);
  env->SaveConfig();
  EXPECT_EQ(SavedIni().ReadString("Synchronization", "WebsitePassword", "x"), "");
  EXPECT_EQ(SavedIni().ReadString("Synchronization", "SavePassword", ""), "0");
  EXPECT_EQ(env->SyncPassword(), "geheim");  // kept for this run
}

// SaveDatabanken writes the list even in remote mode and leaves other keys alone, so the changed
// font is not saved. A remote reload does not read the list back.
TEST_F(ConfigTest, SaveDatabankenWritesOnlyTheListInEveryMode) {
  WriteConfigFile("[Configuration]\nPersistence=pmRemote\nReportFontName=Mine\n");
  auto env = Load();
  env->SetReportFontName("Changed");
  TDatabank* a = env->Databanken().AddDatabank("A", 2015);
  env->Databanken().AddDatabank("B", 2016)->SetLast(true);
  // A is marked Last after B, and the saved file shows only A as Last.
  a->SetLast(true);
  env->SaveDatabanken();
  const TIniFile ini = SavedIni();
  EXPECT_EQ(ini.ReadString("Configuration", "ReportFontName", ""), "Mine");
  EXPECT_EQ(ini.ReadInteger("Databanken", "Count", 0), 2);
  EXPECT_EQ(ini.ReadString("Databank_2015A", "Last", ""), "1");
  EXPECT_EQ(ini.ReadString("Databank_2016B", "Last", ""), "0");
  auto back = Load();
  EXPECT_EQ(back->Databanken().Count(), 0u);  // read back only in local mode
}

// Yesterday's local gradebook is found again however local mode was chosen.
TEST_F(ConfigTest, TheLocalListIsReadWhicheverWayLocalModeWasChosen) {
  // The entry has no Schooljaar key.
  const std::string local = "[Databanken]\nCount=1\nDatabank1=2025Demo\n[Databank_2025Demo]\nFilename=demo.ovn\nLast=1\n";
  struct TCase {
    const char* name;
    std::string file;
    std::vector<std::string> args;
  };
  const TCase cases[] = {
      {"ini says local", "[Configuration]\nPersistence=pmLocal\nAllowSQL=1\n" + local, {}},
      {"only -o 1", "[Configuration]\nAllowSQL=1\n" + local, {"-o", "1"}},
      {"--offline=1 over a remote ini", "[Configuration]\nPersistence=pmRemote\nAllowSQL=1\n" + local,
       {"--offline=1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfigFile(c.file);
    const auto env = Load(c.args);
    EXPECT_TRUE(env->IsLocal());
    EXPECT_TRUE(env->AllowSQL());
    ASSERT_EQ(env->Databanken().Count(), 1u);
    EXPECT_EQ(env->Databanken().GetDatabank(0)->Filename(), "demo.ovn");
    EXPECT_TRUE(env->Databanken().GetDatabank(0)->Last());
  }
  // Without "-o" a remote ini reads no local list.
  EXPECT_EQ(Load()->Databanken().Count(), 0u);
}

// An online run, and a second local run, write the list without dropping an entry they did not read.
TEST_F(ConfigTest, WritingTheListNeverDropsAnEntryTheFileHeld) {
  // The file holds two entries. The online run reads neither, because it is in remote mode.
  WriteConfigFile(
      "[Configuration]\nPersistence=pmRemote\n[Databanken]\nCount=2\nDatabank1=2025Demo\nDatabank2=2025Frans\n"
      "[Databank_2025Demo]\nFilename=demo.ovn\nLast=1\nSchooljaar=2025\n"
      "[Databank_2025Frans]\nFilename=frans.ovn\nLast=0\nSchooljaar=2025\n");
  auto online = Load();
  // The server's gradebook of the same name has no file of its own.
  TDatabank* server = online->Databanken().AddDatabank("Demo", 2025);
  // Same name and year as the file's Demo entry, but with a server ID and no filename.
  server->SetID(17);
  online->Databanken().AddDatabank("Server", 2025)->SetLast(true);
  // Both kinds of save are made, and neither may drop the Frans entry from the file.
  online->SaveDatabanken();
  online->SaveConfig();

  auto local = Load({"-o", "1"});
  std::vector<std::string> files;
  for (size_t i = 0; i < local->Databanken().Count(); ++i) {
    const TDatabank* entry = local->Databanken().GetDatabank(i);
    files.push_back(entry->Name() + ":" + entry->Filename() + (entry->Last() ? ":last" : ""));
  }
  // The file's Demo keeps its filename and Last flag, Server is added without a file, and Frans
  // survives. Order is not fixed.
  EXPECT_THAT(files, ::testing::UnorderedElementsAre("Demo:demo.ovn:last", "Server:", "Frans:frans.ovn"));
}

TEST_F(ConfigTest, TheConfigurationFileIsReadableByItsOwnerOnly) {
  WriteConfigFile("[Configuration]\nPersistence=pmRemote\n");
  // The mode is first widened to 0644, so each save must narrow it back to owner read and write.
  fs::permissions(ConfigFile(), fs::perms(0644));
  auto env = Load();
  env->SetSyncPassword("geheim");
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    if (save == 0) env->SaveConfig();
    else env->SaveDatabanken();
    EXPECT_EQ(fs::status(ConfigFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  fs::remove(ConfigFile());
  // The file is removed first, so this save creates it anew with the same owner-only mode.
  env->SaveConfig();
  EXPECT_EQ(fs::status(ConfigFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigTest, FolderThatCannotBeMadeIsRefused) {
  WriteFileSafely(base_ + "blocker", std::string("a file, not a folder"));
  // A plain file sits where the configuration parent folder should be, so creating the
  // configuration folder must fail.
  setenv("XDG_CONFIG_HOME", (base_ + "blocker").c_str(), 1);
  std::vector<std::string> shown;
  StatusHandler = [&](const std::string& m) { shown.push_back(m); };
  // TEnvironment(false) is used here, unlike the true that Load passes.
  TEnvironment env(false);
  try {
    env.SaveConfig();
    FAIL();
  } catch (const EConfiguration& e) {
    EXPECT_EQ(std::string(e.what()), "Kon de configuratie map \"" + base_ + "blocker/OVIX Notiloje\" niet aanmaken.");
  }
  EXPECT_THROW(env.SaveDatabanken(), EConfiguration);
  // No status was shown, so both saves fail before any status message.
  EXPECT_TRUE(shown.empty());
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFileWhole) {
  const std::string old = "[Configuration]\nUnknown=1\n";
  WriteConfigFile(old);
  auto env = Load();
  // A value far larger than the 64-byte size limit set below, so the write fails partway through.
  env->SetErrorReportURL(std::string(100000, 'x'));
  std::vector<std::string> shown;
  StatusHandler = [&](const std::string& m) { shown.push_back(m); };
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write returns an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(env->SaveConfig(), EFileError);
  // The limit and signal are restored before the checks, so that later writes and tests are not
  // capped.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(Saved(), old);
  // One entry remains in the folder: the original file, with no leftover partial or temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(ConfigDir()), fs::directory_iterator()), 1);
  // StatusHandler was installed after Load, so only the save's message and its restore are
  // counted. The restore shows the empty status that existed before.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), "");  // the status was taken back
}

// CreateGEnvironment builds the global environment from the fake application's arguments, so -o 1
// makes it local.
TEST_F(ConfigTest, CreateGEnvironmentReadsFileAndCommandLine) {
  WriteConfigFile("[Synchronization]\nWebSite=https://school.example/\n");
  app_.args = {"-o", "1"};
  CreateGEnvironment();
  ASSERT_NE(GEnvironment(), nullptr);
  EXPECT_EQ(GEnvironment()->SyncWebSite(), "https://school.example/");
  EXPECT_TRUE(GEnvironment()->IsLocal());
  // Clearing the global keeps an environment from leaking into later tests.
  SetGEnvironment(nullptr);
  EXPECT_EQ(GEnvironment(), nullptr);
}

TEST(ConfigHelpers, ScramblingAndNames) {
  // Each pair must hold both ways: scrambling the plain text gives the stored text, and
  // unscrambling gives it back.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"geheim", "2813011d2719"}, {"Puntlijst", "1fc1569e8fbec50da0"},
  };
  for (const auto& [plain, scrambled] : cases) {
    EXPECT_EQ(ScramblePassword(plain), scrambled);
    EXPECT_EQ(UnscramblePassword(scrambled), plain);
  }
  // Text is taken in pairs of characters, so a single character left over at the end is ignored.
  EXPECT_EQ(UnscramblePassword("2813011d2719A"), "geheim");  // a last single character is ignored
  EXPECT_EQ(UnscramblePassword("2813011D2719"), "geheim");
  EXPECT_EQ(StrToPersistenceMode("PMLOCAL"), pmLocal);
  EXPECT_EQ(StrToPersistenceMode("pmRemote"), pmRemote);
  // Any unknown text falls back to remote mode.
  EXPECT_EQ(StrToPersistenceMode("nonsense"), pmRemote);
  EXPECT_EQ(PersistenceModeToStr(pmLocal), "pmLocal");
  TLoginType t = ltNone;
  // Empty text is not a login type. TryStrToLoginType reports failure instead of throwing, and a
  // successful parse ignores case.
  EXPECT_FALSE(TryStrToLoginType("", t));
  EXPECT_TRUE(TryStrToLoginType("USER", t));
  EXPECT_EQ(t, ltUser);
  // "none" does not parse to ltNone. It throws, as any unknown text does.
  EXPECT_THROW(StrToLoginType("none"), EConvertError);
}

TEST(ConfigHelpers, DatabankSetters) {
  // A standalone environment, with its list filled in by hand.
  TEnvironment env(false);
  const int year = TEnvironment::CurrentSchooljaar();
  env.Databanken().AddDatabank("Boek", year - 1)->SetFilename("oud.fdb");
  env.Databanken().AddDatabank("Boek", year)->SetFilename("nieuw.fdb");
  env.Databanken().AddDatabank("Ander", year)->SetFilename("nieuw.fdb");
  // The name is matched without regard to case, and the current year's entry gives nieuw.fdb, not
  // the older oud.fdb.
  env.SetDBName("BOEK");
  EXPECT_EQ(env.DBFilename(), "nieuw.fdb");
  env.SetDBFilename("oud.fdb");
  EXPECT_EQ(env.DBName(), "Boek");
  // Two entries share nieuw.fdb, and the one with the higher index (Ander) gives the name.
  env.SetDBFilename("nieuw.fdb");
  EXPECT_EQ(env.DBName(), "Ander");  // the entry with the highest index
  env.SetDBFilename("NIEUW.fdb");
  EXPECT_EQ(env.DBName(), "");  // case counts
  // A list entry with no owning list. Setting its section name splits off a leading year.
  TDatabank item(nullptr);
  item.SetSchooljaar(2010);
  // With the 1900 prefix, the whole key stays the name and the school year set earlier is kept.
  item.SetSectionName("1900Oud");
  EXPECT_EQ(item.Name(), "1900Oud");
  EXPECT_EQ(item.Schooljaar(), 2010);
  // The four-digit year is split off, and the rest, including its leading space, becomes the name.
  // The section name keeps the full text.
  item.SetSectionName("2016 4A");
  EXPECT_EQ(item.Name(), " 4A");
  EXPECT_EQ(item.SectionName(), "2016 4A");
}

}  // namespace
}  // namespace notilo
