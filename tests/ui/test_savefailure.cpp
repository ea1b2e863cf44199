// The message of a failed save: the asked text first, what was not stored
// after it, the server's reply behind the details and in the log only.
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "opf/log.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/guard.h"
#include "ui/common/savefailure.h"

namespace notilo {
namespace {

using testing::UiTest;

class SaveFailureTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    sink_ = GLog().RegisterSink(std::make_unique<TtiLogToCallback>([this](const TtiLogEvent& event) {
      if (event.Severity == lsError) logged.push_back(event.Message);
    }));
  }
  void TearDown() override {
    GLog().UnregisterSink(sink_);
    UiTest::TearDown();
  }
  std::vector<std::string> logged;

private:
  TtiLogSink* sink_ = nullptr;
};

TEST_F(SaveFailureTest, TheBoxNamesWhatWasNotStoredAndKeepsTheServersReplyBehindTheDetails) {
  const std::string reply = "Request failed with code 500, message: Internal Server Error, content:\r\n {\"error\":\"db\"}";
  struct Case {
    std::vector<std::string> notStored;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{}, "De punten konden niet bewaard worden."},
      {{"Peeters Jan", "Claes An"}, "De punten konden niet bewaard worden.\n\nNiet bewaard:\nPeeters Jan\nClaes An"},
      {{"a", "b", "c", "d", "e", "f", "g"}, "De punten konden niet bewaard worden.\n\nNiet bewaard:\na\nb\nc\nd\ne en 2 andere"},
  };
  for (const Case& c : cases) {
    Answer(mrOK);
    ShowSaveFailure("De punten konden niet bewaard worden.", c.notStored, Exception("Fout bij bewaren gegevens: " + reply));
    const TPromptRequest& box = Asked().back();
    EXPECT_EQ(box.Text, c.text);
    EXPECT_EQ(box.Type, mtError);
    EXPECT_EQ(box.Details, "Fout bij bewaren gegevens: " + reply);
    EXPECT_EQ(box.Text.find("content"), std::string::npos);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("{\"error\":\"db\"}"), std::string::npos);
  }
}

// A library's own text (SQLite's, say) goes behind the details of both the
// failed save's box and the box of an exception no command handled.
TEST_F(SaveFailureTest, AnExceptionsOwnDetailsGoBehindTheBoxsDetails) {
  const Exception failure("De schijf is vol.", "database or disk is full");
  Answer(mrOK);
  ShowSaveFailure("De punten konden niet bewaard worden.", {}, failure);
  EXPECT_EQ(Asked().back().Details, "De schijf is vol.\ndatabase or disk is full");
  EXPECT_EQ(Asked().back().Text.find("disk is full"), std::string::npos);
  Answer(mrOK);
  ShowExceptionBox(std::make_exception_ptr(failure));
  EXPECT_EQ(Asked().back().Text, "De schijf is vol.");
  EXPECT_EQ(Asked().back().Details, "database or disk is full");
}

TEST(ShortListTest, NamesTheFirstFiveAndCountsTheRest) {
  EXPECT_EQ(ShortList({"a", "b", "c", "d", "e", "f", "g", "h"}), "a, b, c, d, e en 3 andere");
  EXPECT_EQ(ShortList({"a", "b"}), "a en b");
}

}  // namespace
}  // namespace notilo
