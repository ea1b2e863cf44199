/*
 * Tests the status message stack. ShowStatus hands a message to the global StatusHandler and makes
 * it current, PushStatus saves the message last shown before showing a new one, and PopStatus
 * shows the saved message again. InitStatus and DoneStatus bracket each test, and DoneStatus also
 * clears the handler. The tests pin the behaviour with no handler, after DoneStatus, and when the
 * handler throws.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/status.h"

namespace notilo {
namespace {

// Records every message the handler receives.
class StatusTest : public ::testing::Test {
protected:
  void SetUp() override { InitStatus(); }
  void TearDown() override { DoneStatus(); }
  void Install() {
    StatusHandler = [this](const std::string& m) { shown.push_back(m); };
  }
  std::vector<std::string> shown;
};

TEST_F(StatusTest, NestedPushPopRestoresInnerThenOuter) {
  Install();
  ShowStatus("idle");
  PushStatus("outer");
  PushStatus("inner");
  PopStatus();
  EXPECT_EQ(CurrentStatus(), "outer");
  PopStatus();
  EXPECT_EQ(CurrentStatus(), "idle");
  EXPECT_EQ(shown, (std::vector<std::string>{"idle", "outer", "inner", "outer", "idle"}));
}

// A pop with nothing saved shows and keeps the empty text.
TEST_F(StatusTest, PopOnEmptyStackShowsEmptyText) {
  Install();
  ShowStatus("x");
  PopStatus();
  EXPECT_EQ(shown, (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(CurrentStatus(), "");
}

TEST_F(StatusTest, WithoutHandlerCurrentStatusIsKept) {
  Install();
  ShowStatus("shown");
  StatusHandler = nullptr;
  // Without a handler nothing is shown, the current status stays "shown", and the push and pop
  // leave it as it is.
  ShowStatus("lost");
  PushStatus("also lost");
  EXPECT_EQ(CurrentStatus(), "shown");
  PopStatus();
  EXPECT_EQ(CurrentStatus(), "shown");
  Install();
  PushStatus("next");  // saves the message last actually shown
  PopStatus();
  EXPECT_EQ(shown, (std::vector<std::string>{"shown", "next", "shown"}));
}

TEST_F(StatusTest, ShowStatusFmtFormats) {
  Install();
  ShowStatusFmt("Welkom, %s. %d", "Jan", 3);
  EXPECT_EQ(CurrentStatus(), "Welkom, Jan. 3");
}

// The scope's pop runs while the exception unwinds, so "before" is current again.
TEST_F(StatusTest, ScopePopsAlsoOnFailure) {
  Install();
  ShowStatus("before");
  try {
    TStatusScope scope("busy");
    throw std::runtime_error("fail");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CurrentStatus(), "before");
}

TEST_F(StatusTest, AfterDoneStatusNothingIsShownOrSaved) {
  Install();
  ShowStatus("a");
  DoneStatus();
  // DoneStatus empties the handler.
  EXPECT_FALSE(StatusHandler);
  ShowStatus("b");
  PopStatus();
  EXPECT_EQ(CurrentStatus(), "a");
  // Outside Init..Done the stack is absent: a push saves nothing.
  Install();
  PushStatus("c");
  PopStatus();
  // The pop after "c" has nothing saved, so it shows the empty text.
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "c", ""}));
  StatusHandler = nullptr;
}

TEST_F(StatusTest, HandlerExceptionReachesCaller) {
  // ShowStatus lets an exception from the handler reach the caller.
  StatusHandler = [](const std::string&) { throw std::runtime_error("window gone"); };
  EXPECT_THROW(ShowStatus("x"), std::runtime_error);
  StatusHandler = nullptr;
}

// When the scope's pop meets a throwing handler during unwinding, the first exception still
// reaches the catch, not the handler's.
TEST_F(StatusTest, ScopeKeepsTheFirstFailureWhenTheHandlerFailsToo) {
  Install();
  try {
    TStatusScope scope("busy");
    StatusHandler = [](const std::string&) { throw std::logic_error("window gone"); };
    throw std::runtime_error("server down");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "server down");
  }
  StatusHandler = nullptr;
}

}  // namespace
}  // namespace notilo
