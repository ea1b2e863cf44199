// The running program's path, which the crash report and the program folder both use.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/appdirs.h"

namespace notilo {
namespace {

TEST(ExecutablePath, IsTheRunningProgramsFile) {
  const std::string path = ExecutablePath();
  EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(ProgramFolder() + std::filesystem::path(path).filename().string(), path);
}

}  // namespace
}  // namespace notilo
