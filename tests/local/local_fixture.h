#pragma once
// A folder of its own for gradebook files, local mode switched on with its
// visitor groups, and helpers to open, save and reopen a gradebook file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/mdlnotilo.h"

namespace notilo {

class LocalFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string File(const std::string& name = "werkboek.ovn") const { return (folder / name).string(); }
  // Opens (making it when missing) the file; the loaded gradebook is current.
  TNotilo& Open(const std::string& file, bool create = true);
  // Lets go of the file and the gradebook.
  void Close();
  // The nine save groups of a whole save, in their order.
  void SaveAll();
  // A count of rows through a connection of the test's own.
  int Count(const std::string& file, const std::string& sql) const;
  void ExecOn(const std::string& file, const std::string& sql) const;

  std::filesystem::path folder;
  bool savedRemoteMode = true;
};

}  // namespace notilo
