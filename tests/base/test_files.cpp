/*
 * Tests the file helpers: TIniFile, which loads and saves text or a file, looks names up without
 * regard to case and keeps comments and order; WriteFileSafely, which replaces a file only once
 * the new content is complete; the path helpers; the program folder and config base; and
 * StartDetached. The TempDir fixture gives each test its own fresh directory and removes it
 * afterwards. The Ini tests need no directory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/appdirs.h"
#include "base/exceptions.h"
#include "base/inifile.h"
#include "base/safefile.h"

namespace notilo {
namespace {

namespace fs = std::filesystem;

// Each test gets a new directory from mkdtemp; dir_ ends in a slash so that file names can be
// appended directly.
class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "notilo-base-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override {
    // A test may leave the folder at 0500; without write permission on it remove_all could not
    // delete the files inside.
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  // Sorted names, so comparisons do not depend on directory order; used to show that no temporary
  // files were left behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

// Holds comments, blanks around a key and value, a CRLF line, an empty line and a second
// [Configuration] header whose keys must join the first one.
const char* kIni =
    "; top comment\n"
    "[Configuration]\n"
    "Persistence=pmRemote\n"
    "Unknown1 = keep me \n"
    "; comment in section\n"
    "[Vensters]\n"
    "Main.Left=10\r\n"
    "\n"
    "[Configuration]\n"
    "Later=1\n";

TEST_F(TempDir, IniKeepsUnknownSectionsAndKeysInOrder) {
  TIniFile ini;
  ini.LoadFromString(kIni);
  // Section and key names match without regard to case.
  EXPECT_EQ(ini.ReadString("configuration", "persistence", "x"), "pmRemote");
  EXPECT_EQ(ini.ReadString("Configuration", "Unknown1", "x"), "keep me");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Configuration", "Vensters"}));
  // Keys under the repeated header come after the first section's keys, in file order.
  EXPECT_EQ(ini.ReadSection("Configuration"), (std::vector<std::string>{"Persistence", "Unknown1", "Later"}));
  ini.WriteString("CONFIGURATION", "Persistence", "pmLocal");
  ini.WriteString("Configuration", "New", "n");
  ini.WriteBool("Logging", "Enabled", true);
  // Comments stay where they were, the repeated section is merged, blanks around "=" are dropped,
  // new keys go at the end of their section and new sections at the end of the file. A blank line
  // precedes each header, and true is written as 1.
  EXPECT_EQ(ini.SaveToString(),
            "; top comment\n"
            "\n[Configuration]\nPersistence=pmLocal\nUnknown1=keep me\n; comment in section\nLater=1\nNew=n\n"
            "\n[Vensters]\nMain.Left=10\n"
            "\n[Logging]\nEnabled=1\n");
  // Loading the saved text and saving again must give exactly the same text.
  TIniFile again;
  again.LoadFromString(ini.SaveToString());
  EXPECT_EQ(again.SaveToString(), ini.SaveToString());
}

TEST_F(TempDir, IniValueRules) {
  TIniFile ini;
  ini.LoadFromString("[S]\nB0=0\nBno=no\nBempty=\nI=3.log\nI2=-4\n");
  // Only "0" reads as false; "no" and an empty value both read as true, and a missing key gives
  // the default.
  EXPECT_FALSE(ini.ReadBool("S", "B0", true));
  EXPECT_TRUE(ini.ReadBool("S", "Bno", false));
  EXPECT_TRUE(ini.ReadBool("S", "Bempty", true));
  EXPECT_FALSE(ini.ReadBool("S", "Missing", false));
  // "3.log" is not a whole integer, so the default 7 comes back.
  EXPECT_EQ(ini.ReadInteger("S", "I", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "I2", 7), -4);
  // A key with an empty value still exists.
  EXPECT_TRUE(ini.ValueExists("s", "bempty"));
  ini.DeleteKey("S", "b0");
  EXPECT_FALSE(ini.ValueExists("S", "B0"));
  ini.EraseSection("s");
  EXPECT_FALSE(ini.SectionExists("S"));
}

TEST_F(TempDir, IniLineBreaksInNamesAndValuesCannotAddKeys) {
  // A gradebook name comes from the server and ends up in a section name and a value.
  TIniFile ini;
  // The value tries to start a new section and key on lines of its own.
  ini.WriteString("Databanken", "Databank1", "2016Boek\n[Configuration]\nPersistence=pmLocal");
  ini.WriteString("Databank_2016Boek\r\nX", "Filename", "a.fdb");
  // Before saving, the name as written, line breaks included, still finds the key.
  EXPECT_EQ(ini.ReadString("Databank_2016Boek\r\nX", "Filename", ""), "a.fdb");
  TIniFile back;
  back.LoadFromString(ini.SaveToString());
  // On save each line-break character turns into a space, so "\r\n" becomes two spaces and the
  // value stays on one line under one key.
  EXPECT_EQ(back.ReadSections(), (std::vector<std::string>{"Databanken", "Databank_2016Boek  X"}));
  EXPECT_EQ(back.ReadSection("Databanken"), std::vector<std::string>{"Databank1"});
  EXPECT_EQ(back.ReadString("Databanken", "Databank1", ""), "2016Boek [Configuration] Persistence=pmLocal");
  // Lookups treat line breaks in a name the same way, so the original name still finds the
  // reloaded section.
  EXPECT_EQ(back.ReadString("Databank_2016Boek\r\nX", "Filename", ""), "a.fdb");
}

// Sections, keys and values as a reader of the file sees them.
std::string IniStructure(const TIniFile& ini) {
  std::string out;
  // The unnamed entry stands for keys that come before the first header.
  std::vector<std::string> sections{""};
  for (const std::string& name : ini.ReadSections()) sections.push_back(name);
  for (const std::string& section : sections) {
    out += "[" + section + "]";
    for (const std::string& key : ini.ReadSection(section)) out += " " + key + "=" + ini.ReadString(section, key, "?");
    out += "\n";
  }
  return out;
}

// Any mix of CRLF, CR and LF ends a line, empty lines are dropped, and a leading UTF-8 byte-order
// mark is skipped. Every form saves with LF only.
TEST(Ini, CrLfLoneCrAndLoneLfAllEndALine) {
  const std::string expected = "[] Top=0\n[S] A=1 B=2\n[T] C=3\n";
  const char* texts[] = {
      "Top=0\n[S]\nA=1\nB=2\n[T]\nC=3\n",
      "Top=0\r\n[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n",
      "Top=0\r[S]\rA=1\rB=2\r[T]\rC=3\r",
      "Top=0\r[S]\nA=1\r\nB=2\r\r\n\n[T]\rC=3",
      "\xEF\xBB\xBFTop=0\r[S]\rA=1\rB=2\r[T]\rC=3",
  };
  for (const char* text : texts) {
    TIniFile ini;
    ini.LoadFromString(text);
    EXPECT_EQ(IniStructure(ini), expected) << text;
    EXPECT_EQ(ini.SaveToString(), "Top=0\n\n[S]\nA=1\nB=2\n\n[T]\nC=3\n") << text;
  }
}

// What one save writes, the next load reads back as the same sections, keys
// and values, and the next save writes unchanged.
TEST(Ini, SaveLoadSaveIsStable) {
  const std::string bom = "\xEF\xBB\xBF";
  // Wraps a text into a setup step that just loads it.
  const auto load = [](std::string text) {
    return [text](TIniFile& ini) { ini.LoadFromString(text); };
  };
  const std::pair<const char*, std::function<void(TIniFile&)>> cases[] = {
      {"two byte-order marks", load(bom + bom + "[S]\nK=1\n[S]\nL=2\n")},
      {"blanks before a byte-order mark", load("  " + bom + "[S]\nK=1\n[S]\nL=2\n")},
      {"byte-order mark before a key", load(bom + bom + "K=1\n[S]\nL=2\n")},
      {"byte-order mark starting a later line", load("[A]\nX=1\n" + bom + "[S]\nK=1\n[S]\nL=2\n")},
      {"first section erased",
       [&](TIniFile& ini) {
         ini.LoadFromString("[A]\nX=1\n[B]\n" + bom + "[S]\nK=1\n[S]\nL=2\n");
         ini.EraseSection("A");
       }},
      {"key starting with a byte-order mark",
       [&](TIniFile& ini) {
         ini.WriteString("", bom + "[S]", "1");
         ini.WriteString("S", "L", "2");
       }},
      {"lone CR in a loaded value", load("[S]\nK=a\rL=b\n")},
      {"line breaks in written values and names",
       [](TIniFile& ini) {
         ini.WriteString("S", "K", "a\rb");
         ini.WriteString("S", "L", "c\r\nd\ne");
         ini.WriteString("T\r[S]", "M\rN", "f");
       }},
      {"surrounding blanks in written names and values",
       [](TIniFile& ini) {
         ini.WriteString(" S ", " K ", " a b \t");
         ini.WriteString("S", "L", "\r\n");
       }},
  };
  for (const auto& [name, setup] : cases) {
    TIniFile ini;
    setup(ini);
    const std::string saved = ini.SaveToString();
    // No saved text may begin with a byte-order mark, even when one was loaded or written into a
    // name.
    EXPECT_NE(saved.substr(0, 3), bom) << name;
    TIniFile back;
    back.LoadFromString(saved);
    // Sections, keys and values are compared rather than text, so an edited file must read back
    // the same as it was held.
    EXPECT_EQ(IniStructure(back), IniStructure(ini)) << name;
    EXPECT_EQ(back.SaveToString(), saved) << name;
  }
}

// Written names and values are trimmed, and CR or LF inside them becomes a space. Lookups,
// DeleteKey and EraseSection apply the same rule to the names they are given.
TEST(Ini, WrittenNamesAndValuesReadBackAsTheFileHoldsThem) {
  TIniFile ini;
  ini.WriteString(" S ", " K ", " a\rb \t");
  EXPECT_EQ(ini.ReadString("S", "K", "?"), "a b");
  EXPECT_EQ(ini.ReadString(" S\r", "\nK", "?"), "a b");
  EXPECT_EQ(ini.SaveToString(), "[S]\nK=a b\n");
  ini.DeleteKey("S", " K\r");
  EXPECT_FALSE(ini.ValueExists("S", "K"));
  ini.EraseSection("\rS ");
  EXPECT_FALSE(ini.SectionExists("S"));
}

TEST_F(TempDir, IniFileRoundTrip) {
  const std::string path = dir_ + "notilo.ini";
  {
    // The file does not exist yet, so the object starts empty; nothing is written until
    // UpdateFile.
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.WriteInteger("A", "X", 5);
    ini.UpdateFile();
  }
  TIniFile back(path);
  EXPECT_EQ(back.ReadInteger("A", "X", 0), 5);
  // Only the ini file remains: no temporary or backup file beside it.
  EXPECT_EQ(Files(), (std::vector<std::string>{"notilo.ini"}));
}

// The callback form gets a temporary path to fill. If it raises, the error must pass through, the
// old target stays whole and the temporary file is gone.
TEST_F(TempDir, SafeWriteFailureLeavesOldFileWhole) {
  const std::string target = dir_ + "out.txt";
  WriteFileSafely(target, std::string("old content"));
  EXPECT_THROW(WriteFileSafely(target,
                               [](const std::string& temp) {
                                 FILE* f = fopen(temp.c_str(), "w");
                                 fputs("half", f);
                                 fclose(f);
                                 throw EFileError("disk full");
                               }),
               EFileError);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(target, content));
  EXPECT_EQ(content, "old content");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.txt"}));
}

TEST_F(TempDir, SafeWriteKeepsPermissionsOrGivesTheOwnerAlone) {
  struct stat st{};
  const struct {
    const char* name;
    mode_t before;  // 0: no file yet
    TFileAccess access;
    mode_t after;
  } cases[] = {
      {"kept", 0640, TFileAccess::Keep, 0640},
      {"owner only, new", 0, TFileAccess::OwnerOnly, 0600},
      {"owner only over a readable file", 0644, TFileAccess::OwnerOnly, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_ + c.name;
    if (c.before != 0) {
      WriteFileSafely(target, std::string("old"));
      chmod(target.c_str(), c.before);
    }
    // Keep leaves an existing mode such as 0640 as it was, while OwnerOnly gives 0600 both to a
    // new file and to a file that was 0644.
    WriteFileSafely(target, std::string("new"), c.access);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
}

TEST_F(TempDir, SafeWriteIntoUnwritableFolderRaises) {
  // Root ignores the folder's permission bits, so the write could not be made to fail.
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  const std::string target = dir_ + "out.txt";
  WriteFileSafely(target, std::string("old"));
  // 0500 lets the folder be read but not written, so no temporary file can be created in it.
  chmod(dir_.c_str(), 0500);
  EXPECT_THROW(WriteFileSafely(target, std::string("new")), EFileError);
  chmod(dir_.c_str(), 0700);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(target, content));
  EXPECT_EQ(content, "old");
}

// A file-size limit makes the write fail even for root.
TEST_F(TempDir, SafeWriteThatRunsOutOfSpaceLeavesOldFileWhole) {
  const std::string target = dir_ + "out.txt";
  WriteFileSafely(target, std::string("old"));
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going past RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default; ignored, the write
  // fails with an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // A 16-byte soft limit, so the 100000-byte write below runs out of room.
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(WriteFileSafely(target, std::string(100000, 'x')), EFileError);
  // Limit and handler are restored before the asserts, so an early return cannot leave them set
  // for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(target, content));
  EXPECT_EQ(content, "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.txt"}));
}

TEST_F(TempDir, PathHelpers) {
  // ForceDirectories creates every missing level, and FileExists is false for a directory.
  EXPECT_TRUE(ForceDirectories(dir_ + "a/b/c"));
  EXPECT_TRUE(DirectoryExists(dir_ + "a/b/c"));
  EXPECT_FALSE(FileExists(dir_ + "a"));
  EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/x/"), "/x/");
  // An empty path stays empty rather than becoming "/".
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
  EXPECT_EQ(ExtractFilePath("/a/b.ini"), "/a/");
  EXPECT_EQ(ExtractFileName("/a/b.ini"), "b.ini");
  // ExtractFilePath keeps the trailing slash and gives "" when there is no folder.
  EXPECT_EQ(ExtractFilePath("b.ini"), "");
}

TEST_F(TempDir, ProgramFolderAndConfigBase) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(FileExists(folder + ProgramName()));
  // A non-empty XDG_CONFIG_HOME is used as it is; when it is empty, HOME plus "/.config/" is used.
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(UserConfigBase(), dir_);
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(UserConfigBase(), "/home/someone/.config/");
}

TEST_F(TempDir, StartDetachedRunsWithoutWaiting) {
  const std::string marker = dir_ + "marker";
  // sh receives the marker path as $0 and sleeps 0.2 s before writing it, so the file is still
  // missing when StartDetached returns.
  EXPECT_TRUE(StartDetached("/bin/sh", {"-c", "sleep 0.2; echo done > \"$0\"", marker}));
  EXPECT_FALSE(FileExists(marker));  // we did not wait for it
  // Polls for up to 100 × 50 ms = 5 s.
  for (int i = 0; i < 100 && !FileExists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(FileExists(marker));
  // A program that does not exist gives false, while a bare name such as "true" is accepted.
  EXPECT_FALSE(StartDetached(dir_ + "no-such-program", {}));
  EXPECT_TRUE(StartDetached("true", {}));
}

}  // namespace
}  // namespace notilo
