// The crash report's environment section leaves out the values of variables
// that by their name hold passwords, keys or tokens.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/format.h"
#include "core/apperrors.h"
#include "opf/log.h"

namespace notilo {
namespace {

// Each variable is set, and the environment is logged through a callback sink at llFull. The log
// level is restored and the variables unset before any check, so a failed expectation leaves no
// variables behind.
TEST(CrashReportEnvironment, HidesTheValuesOfSecretVariables) {
  struct TCase {
    const char* name;
    const char* value;
    const char* reported;
  };
  // The names mix upper, lower and mixed case. Each hidden one is reported as name=*****, even
  // with an empty value.
  const TCase cases[] = {
      {"NOTILO_DB_PASSWORD", "geheim", "NOTILO_DB_PASSWORD=*****"},
      {"notilo_passwd", "geheim", "notilo_passwd=*****"},
      {"NOTILO_CLIENT_SECRET", "s3", "NOTILO_CLIENT_SECRET=*****"},
      {"Notilo_Api_Token", "t0k=en", "Notilo_Api_Token=*****"},
      {"NOTILO_SSH_KEY", "", "NOTILO_SSH_KEY=*****"},
      {"NOTILO_HTTP_AUTHORIZATION", "Basic eA==", "NOTILO_HTTP_AUTHORIZATION=*****"},
      {"NOTILO_CREDENTIALS_FILE", "/home/x/.cred", "NOTILO_CREDENTIALS_FILE=*****"},
      {"NOTILO_PLAIN", "zichtbaar", "NOTILO_PLAIN=zichtbaar"},
      // The value decides nothing, only the name does.
      {"NOTILO_NOTE", "password=secret", "NOTILO_NOTE=password=secret"},
  };
  for (const TCase& c : cases) setenv(c.name, c.value, 1);

  std::vector<std::string> lines;
  const TtiLogLevel savedLevel = GLog().LogLevel();
  GLog().SetLogLevel(llFull);
  TtiLogSink* sink =
      GLog().RegisterSink(std::make_unique<TtiLogToCallback>([&](const TtiLogEvent& e) { lines.push_back(e.Message); }));
  TExceptionHandler handler;
  handler.LogEnvironment();
  GLog().UnregisterSink(sink);
  GLog().SetLogLevel(savedLevel);
  for (const TCase& c : cases) unsetenv(c.name);

  std::string section;
  // The last line starting with "Program environment: " is kept. The appended line break lets the
  // final entry match the "\n%s\n" pattern as well.
  for (const std::string& line : lines)
    if (line.rfind("Program environment: ", 0) == 0) section = line + "\n";
  ASSERT_FALSE(section.empty());
  for (const TCase& c : cases)
    EXPECT_NE(section.find(Format("\n%s\n", c.reported)), std::string::npos) << c.reported;
  // "s3" is searched with its line break, so those letters inside other text do not count as a
  // leak.
  for (const char* secret : {"geheim", "s3\n", "t0k=en", "Basic eA==", ".cred"})
    EXPECT_EQ(section.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace notilo
