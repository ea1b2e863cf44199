#pragma once
// What every window test needs: a QApplication (offscreen), prompts answered
// from a script and recorded, and a private configuration folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/prompts.h"

namespace notilo::testing {

// Answers prompts in order from a script and records every request.
class TScriptedPrompts : public TPrompts {
public:
  struct TAnswer {
    TModalResult Result = mrOK;
    std::string Value;
  };
  TModalResult Ask(TPromptRequest& request) override;

  std::deque<TAnswer> Answers;
  std::vector<TPromptRequest> Asked;
};

// Installs scripted prompts and a fresh configuration (defaults, no file) in a
// temporary XDG_CONFIG_HOME; regional settings pinned to "," and dd-mm-yyyy.
class UiTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Queue an answer (a button's result; a value for input and choices).
  void Answer(TModalResult result, const std::string& value = "") { prompts_->Answers.push_back({result, value}); }
  const std::vector<TPromptRequest>& Asked() const { return prompts_->Asked; }
  // The texts of every message asked so far, in order.
  std::vector<std::string> MessageTexts() const;
  std::string ConfigDir() const;
  std::string IniPath() const;

  TScriptedPrompts* prompts_ = nullptr;

private:
  std::unique_ptr<TPrompts> previous_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace notilo::testing
