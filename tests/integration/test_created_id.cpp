// The "ID" the web service gives a created record, as a number or as a text
// holding one, against a real stand-in over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "core/config.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/standin_session_fixture.h"

namespace notilo {
namespace {

using testing::TStandIn;
using testing::TTempDir;

class CreatedIDTest : public testing::TStandInSessionTest {
protected:
  // The stand-in answers the next request with 201 and this body.
  void AnswerCreated(const std::string& body) { standIn->SetFaults("status@1:201:" + body); }
};

TEST_F(CreatedIDTest, TheIDIsAWholeNumberUpTo2To53OrATextHoldingOne) {
  const std::pair<const char*, int64_t> accepted[] = {
      {R"({"ID": 70001})", 70001},           {R"({"ID": "70001"})", 70001},
      {R"({"ID": 70001.0})", 70001},         {R"({"ID": "70001.0"})", 70001},
      {R"({"ID": 2147483647})", 2147483647}, {R"({"ID": "-2147483648"})", -2147483648},
      {R"({"ID": "7e4"})", 70000},           {R"({"ID": 2147483648})", 2147483648},
      {R"({"ID": 4294967297})", 4294967297}, {R"({"ID": "4294967297"})", 4294967297},
      {R"({"ID": 9007199254740992})", 9007199254740992},
  };
  for (const auto& [record, id] : accepted) {
    AnswerCreated(std::string(R"({"data": [)") + record + "]}");
    EXPECT_EQ(comm.RESTPost("notilo", TJSON{{"Naam", "X"}}), id) << record;
  }
  const char* refused[] = {
      R"({"ID": 70001.5})",    R"({"ID": "70001.5"})", R"({"ID": 9007199254740993})", R"({"ID": -2147483649})",
      R"({"ID": 1e30})",       R"({"ID": 18446744073709551615})",
      R"({"ID": "abc"})",      R"({"ID": ""})",        R"({"ID": " 70001"})",   R"({"ID": "0x10"})",
      R"({"ID": true})",       R"({"ID": null})",      R"({"ID": [70001]})",    R"({"ID": {}})",
      R"({"Naam": "X"})",
  };
  for (const char* record : refused) {
    AnswerCreated(std::string(R"({"data": [)") + record + "]}");
    try {
      comm.RESTPost("notilo", TJSON{{"Naam", "X"}});
      ADD_FAILURE() << record << " was taken";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "No valid \"ID\" in the created record: " + JSONText(TJSON::parse(record))) << record;
    }
  }
}

// A group whose ID comes back as a text is created once: the next save updates it.
TEST_F(CreatedIDTest, ARowCreatedWithATextIDIsNotCreatedAgain) {
  const int notiloID = NewServerGradebook("Tekst-ID");
  TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
  groep->SetOmschrijving("3A");

  // The record the service made; its answer carries the ID as a text.
  const int64_t serverID =
      RowRequiredInt64(client.RESTPost("notilogroep", TJSONData{{"NotiloID", notiloID}, {"Omschrijving", "3A"}}), "ID");
  AnswerCreated(R"({"data": [{"ID": ")" + std::to_string(serverID) + R"("}]})");
  standIn->ClearRequests();
  SaveNotiloData();
  EXPECT_EQ(RESTRequests(), std::vector<std::string>{"POST notilogroep"});
  EXPECT_EQ(groep->OID().AsString(), std::to_string(serverID));
  EXPECT_EQ(groep->ObjectState(), posClean);

  standIn->SetFaults("");
  standIn->ClearRequests();
  groep->SetOmschrijving("3B");
  SaveNotiloData();
  EXPECT_EQ(RESTRequests(), std::vector<std::string>{"PUT notilogroep/" + std::to_string(serverID)});
  const TJSON rows = client.RESTGetList("notilogroep", "", "Notilo=" + std::to_string(notiloID) + "&Limit=0");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["Omschrijving"], "3B");
}

}  // namespace
}  // namespace notilo
