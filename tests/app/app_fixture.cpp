/*
 * Sets up the shared surroundings for the application tests. One TNotiloApplication serves the
 * whole test program, created and destroyed by a GoogleTest global environment. Each AppTest gets
 * a fresh folder under the system temp directory, named after the test, and points XDG_CONFIG_HOME
 * at it. It also installs its own application object as GApplication and empties the global log.
 * TearDown undoes these steps, restoring the earlier XDG_CONFIG_HOME or unsetting it when there
 * was none, and deletes the folder.
 */
#include "tests/app/app_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/apperrors.h"
#include "core/config.h"
#include "core/logsetup.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "core/status.h"
#include "opf/log.h"
#include "server/notiloload.h"
#include "ui/common/application.h"
#include "ui/common/guard.h"

namespace notilo::testing {

namespace {

class TAppEnvironment : public ::testing::Environment {
public:
  void SetUp() override { app_ = std::make_unique<TNotiloApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

private:
  // app_ is declared last, so it is destroyed before the name buffer that its argv points into.
  int argc_ = 1;
  char name_[16] = "app_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TNotiloApplication> app_;
};

// GoogleTest takes ownership of registered environments.
[[maybe_unused]] ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<TAppEnvironment>().release());

void ResetLog() {
  GLog().Release();
  GLog().SetLogLevel(llMedium);
  GFileLogger = nullptr;
  GConsoleLogger = nullptr;
}

}  // namespace

void AppTest::SetUp() {
  dir_ = std::filesystem::temp_directory_path() /
         ("notilo-app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // Clears any folder a previous crashed run of the same test left behind.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    hadXdg_ = true;
    oldXdg_ = old;
  }
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  // Saved so TearDown can put back whatever application object was installed before.
  previousApplication_ = GApplication;
  GApplication = &application_;
  ResetLog();
}

void AppTest::TearDown() {
  CloseDatabank();
  ResetLog();
  SetApplicationExceptionEvent({});
  StatusHandler = nullptr;
  SetGEnvironment(nullptr);
  InstallNotiloLoader();
  GApplication = previousApplication_;
  if (hadXdg_)
    setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir_);
}

void AppTest::WriteIni(const std::string& text) {
  const std::filesystem::path folder = dir_ / "OVIX Notiloje";
  std::filesystem::create_directories(folder);
  // The folder sits under dir_, which SetUp made XDG_CONFIG_HOME; the stream truncates, so a
  // second call replaces the first text.
  std::ofstream(folder / "notilo.ini") << text;
}

std::string AppTest::ReadFile(const std::string& path) {
  // A missing file gives an empty string rather than an error.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace notilo::testing
