// The message of a failed save or read: the asked text first, the cause in
// the teacher's words where there is one, what was not stored or read after
// it, the server's reply behind the details and in the log only.
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "server/ovixwebclient.h"
#include "server/restvisitor.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/guard.h"
#include "ui/common/readfailure.h"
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

// A failed read is told in the same box, under its own heading.
using ReadFailureTest = SaveFailureTest;

TEST_F(ReadFailureTest, TheBoxNamesWhatWasNotReadAndKeepsTheServersReplyBehindTheDetails) {
  const std::string reply =
      "Request failed with code 500, message: Internal Server Error, content:\r\n {\"error\":\"db\"}";
  const std::string first = "Het notiloje kon niet geopend worden.";
  struct Case {
    const char* name;
    std::exception_ptr cause;
    std::vector<std::string> notRead;
    std::string text;
    std::string details;
  };
  const Case cases[] = {
      {"a server error", std::make_exception_ptr(EOvixWebClient(reply, 500)), {"Groepen"},
       first + "\nDe server meldde een fout (500).\n\nNiet gelezen:\nGroepen", reply},
      // Nothing answered the read: no connection, as the logon says it.
      {"no reply",
       std::make_exception_ptr(EOvixWebClient("Not found : notilogroep\r\nCouldn't connect to server", kNoReply)),
       {}, first + "\nKan de website niet contacteren: er is geen verbinding.",
       "Not found : notilogroep\r\nCouldn't connect to server"},
      {"a reply that is no list", std::make_exception_ptr(EOvixWebClient("Not a response object : []")), {},
       first + "\nDe server gaf geen bruikbaar antwoord.", "Not a response object : []"},
      // The logon renewed before the read failed: its own text is not the teacher's.
      {"the renewed logon failed",
       std::make_exception_ptr(ERESTLogonFailed("Failed to connect to the website of the REST calls.")), {},
       first + "\nKan niet opnieuw aanmelden op de website.", "Failed to connect to the website of the REST calls."},
      // The program's own message is for the teacher: its first line shows.
      {"the program's own message",
       std::make_exception_ptr(ENotilo("Ongekende toets: 12\nrow {\"ToetsID\":12}")), {"Punten"},
       first + "\nOngekende toets: 12\n\nNiet gelezen:\nPunten", "Ongekende toets: 12\nrow {\"ToetsID\":12}"},
      {"a library's text", std::make_exception_ptr(std::runtime_error("basic_string::_M_create")),
       {"a", "b", "c", "d", "e", "f", "g"}, first + "\n\nNiet gelezen:\na\nb\nc\nd\ne en 2 andere",
       "basic_string::_M_create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(mrOK);
    logged.clear();
    try {
      std::rethrow_exception(c.cause);
    } catch (const std::exception& e) {
      ShowReadFailure(first, c.notRead, e);
    }
    const TPromptRequest& box = Asked().back();
    EXPECT_EQ(box.Caption, "Fout");
    EXPECT_EQ(box.Type, mtError);
    EXPECT_EQ(box.Text, c.text);
    EXPECT_EQ(box.Details, c.details);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged.back().find(c.details), std::string::npos);
  }
}

TEST_F(ReadFailureTest, AReadThatFailsIsToldOnceAndAnswersFalse) {
  Answer(mrOK);
  EXPECT_FALSE(ReadOrShowFailure("De groep kon niet gelezen worden.", {"Leerlingen van 3A"},
                                 [] { throw EOvixWebClient("Request failed with code 503, message: Busy", 503); }));
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Text,
            "De groep kon niet gelezen worden.\nDe server meldde een fout (503).\n\nNiet gelezen:\nLeerlingen van 3A");
  bool read = false;
  EXPECT_TRUE(ReadOrShowFailure("De groep kon niet gelezen worden.", {"Leerlingen van 3A"}, [&] { read = true; }));
  EXPECT_TRUE(read);
  EXPECT_EQ(Asked().size(), 1u);
}

}  // namespace
}  // namespace notilo
