/*
 * Creates one Qt application for the whole test program and prepares each UI test in turn. Each
 * test gets a temporary XDG_CONFIG_HOME, comma decimals with dd-mm-yyyy dates, a fresh
 * environment, and scripted prompts that record every request and answer from a queue. TearDown
 * clears the environment, puts back the previous prompts and restores or unsets XDG_CONFIG_HOME.
 */
#include "tests/ui/ui_fixture.h"

#include <QApplication>

#include <cstdlib>

#include "base/regional.h"
#include "core/config.h"
#include "ui/common/guard.h"

namespace notilo::testing {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  // QApplication keeps references to argc and argv for its whole life, so they are members that
  // outlive it, not locals.
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

private:
  int argc_ = 1;
  char name_[16] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// GoogleTest takes ownership of registered environments.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

}  // namespace

TModalResult TScriptedPrompts::Ask(TPromptRequest& request) {
  Asked.push_back(request);
  // An unscripted prompt fails the test and answers mrCancel, so the code under test goes on
  // instead of waiting.
  if (Answers.empty()) {
    ADD_FAILURE() << "Unexpected prompt \"" << request.Caption << "\": " << request.Text;
    return mrCancel;
  }
  const TAnswer answer = Answers.front();
  Answers.pop_front();
  // An answer with an empty Value leaves the request's value as the caller filled it.
  if (!answer.Value.empty()) request.Value = answer.Value;
  return answer.Result;
}

void UiTest::SetUp() {
  dir_ = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(dir_->isValid());
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    hadXdg_ = true;
    oldXdg_ = old;
  }
  // Each test works in an empty config location of its own, which is deleted with dir_ in
  // TearDown.
  setenv("XDG_CONFIG_HOME", dir_->path().toStdString().c_str(), 1);
  RegionalSettings().DecimalSeparator = ',';
  RegionalSettings().ShortDateFormat = "dd-mm-yyyy";
  auto prompts = std::make_unique<TScriptedPrompts>();
  prompts_ = prompts.get();
  previous_ = SetPrompts(std::move(prompts));
  SetApplicationExceptionEvent({});
  SetGEnvironment(std::make_unique<TEnvironment>(false));
}

void UiTest::TearDown() {
  SetGEnvironment(nullptr);
  SetPrompts(std::move(previous_));
  prompts_ = nullptr;
  if (hadXdg_)
    setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  dir_.reset();
}

// Only prompts of kind Message are collected; warnings and other prompts are seen through Asked.
std::vector<std::string> UiTest::MessageTexts() const {
  std::vector<std::string> texts;
  for (const TPromptRequest& r : prompts_->Asked)
    if (r.Kind == TPromptKind::Message) texts.push_back(r.Text);
  return texts;
}

std::string UiTest::ConfigDir() const { return TEnvironment::GetConfigDir(true); }
std::string UiTest::IniPath() const { return ConfigDir() + "notilo.ini"; }

}  // namespace notilo::testing
