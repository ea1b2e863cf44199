/*
 * Checks how TCommandLine finds options and their values, and that ArgumentsFromArgv drops argv[0]
 * and keeps each argument's bytes. The table test runs every case through both HasOption and
 * GetOptionValue. The cases pin down several rules: a short option takes the next argument only
 * when it does not start with a dash, and a long option takes a value only after "=". Matching is
 * case-sensitive and the last occurrence wins. The letter form outranks the long form, whichever
 * comes first.
 */
#include <gtest/gtest.h>

#include "base/cmdline.h"

namespace notilo {
namespace {

// One row: the arguments, the letter and long name queried, and the expected presence and value.
struct Case {
  const char* name;
  std::vector<std::string> args;
  char letter;
  const char* longName;
  bool present;
  const char* value;
};

TEST(CommandLine, HowAnOptionIsFound) {
  const Case cases[] = {
      {"short with value", {"-c", "a.ini"}, 'c', "config", true, "a.ini"},
      {"long with =", {"--config=a.ini"}, 'c', "config", true, "a.ini"},
      {"long name after one dash", {"-config", "a.ini"}, 'c', "config", true, "a.ini"},
      {"letter after two dashes", {"--c=a.ini"}, 'c', "config", true, "a.ini"},
      {"long without = takes no next argument", {"--config", "a.ini"}, 'c', "config", true, ""},
      {"short as last argument", {"-c"}, 'c', "config", true, ""},
      {"short followed by an option", {"-c", "-n"}, 'c', "config", true, ""},
      {"value after first =", {"--config=a=b"}, 'c', "config", true, "a=b"},
      {"case counts", {"-U", "admin"}, 'u', "username", false, ""},
      {"case counts upper", {"-u", "x"}, 'U', "adminusername", false, ""},
      {"last occurrence wins", {"-U", "a", "-U", "b"}, 'U', "adminusername", true, "b"},
      {"letter before long name", {"-c", "x.ini", "--config=y.ini"}, 'c', "config", true, "x.ini"},
      {"letter before long name, other order", {"--config=y.ini", "-c", "x.ini"}, 'c', "config", true, "x.ini"},
      {"long name when no letter", {"--config=y.ini", "--config=z.ini"}, 'c', "config", true, "z.ini"},
      {"single dash is no option", {"-"}, '-', "", false, ""},
      {"non options ignored", {"c", "config"}, 'c', "config", false, ""},
      {"value is not itself an option", {"-o", "c"}, 'c', "config", false, ""},
      {"short with empty next argument", {"-o", ""}, 'o', "offline", true, ""},
      {"l followed by v", {"-l", "-v"}, 'v', "verbose", true, ""},
      {"l followed by v: l empty", {"-l", "-v"}, 'l', "log", true, ""},
      {"later letter with empty value wins", {"-l", "x", "-l"}, 'l', "log", true, ""},
  };
  for (const auto& c : cases) {
    // An option that is absent also yields "", so value and presence are checked separately.
    TCommandLine cmd(c.args);
    EXPECT_EQ(cmd.HasOption(c.letter, c.longName), c.present) << c.name;
    EXPECT_EQ(cmd.GetOptionValue(c.letter, c.longName), c.value) << c.name;
  }
}

TEST(CommandLine, LongNameAlone) {
  // A long name matches after one or two dashes; "--Other" is not "other", and an empty name never
  // matches.
  TCommandLine cmd({"--nousersave", "-sharedinstall", "--Other"});
  EXPECT_TRUE(cmd.HasOption("nousersave"));
  EXPECT_TRUE(cmd.HasOption("sharedinstall"));
  EXPECT_FALSE(cmd.HasOption("other"));
  EXPECT_EQ(cmd.GetOptionValue("nousersave"), "");
  EXPECT_FALSE(cmd.HasOption(""));
}

// A file name in a legacy 8-bit encoding arrives as its own bytes.
TEST(CommandLine, ArgumentsAreTheBytesOfArgv) {
  const char* argv[] = {"notiloje", "-f", "caf\xE9.fdb", "-o", "1", nullptr};
  // argc 5 counts the program name; the result holds the four arguments after it.
  const std::vector<std::string> args = ArgumentsFromArgv(5, argv);
  EXPECT_EQ(args, (std::vector<std::string>{"-f", "caf\xE9.fdb", "-o", "1"}));
  EXPECT_EQ(TCommandLine(args).GetOptionValue('f', "filename"), "caf\xE9.fdb");
  // With argc 1 only the program name is there, so nothing is returned.
  EXPECT_TRUE(ArgumentsFromArgv(1, argv).empty());
}

}  // namespace
}  // namespace notilo
