// Test entry point: gives every test the same environment, whether it runs
// under CTest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/numericlocale.h"

namespace {

void SetFromList(const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 0);
    start = end + 1;
  }
}

// The program's start-up step after its application object. Set up after the
// environments the fixtures registered before main, one of which makes the
// application object of a test program that has one.
class TProgramStartUp : public testing::Environment {
public:
  void SetUp() override { notilo::UseCNumericLocale(); }
};

}  // namespace

int main(int argc, char** argv) {
  SetFromList(NOTILO_TEST_ENV);
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest takes ownership of registered environments.
  testing::AddGlobalTestEnvironment(std::make_unique<TProgramStartUp>().release());
  return RUN_ALL_TESTS();
}
