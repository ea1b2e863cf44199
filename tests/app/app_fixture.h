#pragma once
// Start-up tests run inside the program's own application object, with a
// private configuration folder, a command line of their own and an empty
// global log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/application.h"

namespace notilo::testing {

// The command line the configuration reads.
class TTestApplication : public TApplicationBase {
public:
  std::vector<std::string> Arguments() const override { return Args; }
  std::string Title() const override { return kApplicationTitle; }
  std::vector<std::string> Args;
};

class AppTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the per-user notilo.ini with these lines.
  void WriteIni(const std::string& text);
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  static std::string ReadFile(const std::string& path);

  TTestApplication application_;
  std::filesystem::path dir_;

private:
  TApplicationBase* previousApplication_ = nullptr;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace notilo::testing
