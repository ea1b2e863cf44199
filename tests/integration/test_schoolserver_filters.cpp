// The stand-in's gradebook filters: a value that is no whole number is refused
// as a bad "Limit" is, and never reads as "the rows of no gradebook".
#include <gtest/gtest.h>

#include <set>

#include "server/ovixwebclient.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::TStandIn;

TEST(SchoolServerFilters, AGradebookFilterMustBeAWholeNumber) {
  TStandIn standIn;
  TOvixWebClient client;
  client.SetURL(standIn.WebSite());
  ASSERT_TRUE(client.Authenticate("docent", "geheim"));
  const auto post = [&](const char* resource, const TJSON& row) { return client.RESTPost(resource, row)["ID"].get<int64_t>(); };
  // One gradebook with a row of each kind, and rows of each kind that belong to none.
  const int64_t notilo = post("notilo", TJSON{{"Naam", "Filters"}});
  const int64_t groep = post("notilogroep", TJSON{{"NotiloID", notilo}});
  const int64_t looseGroep = post("notilogroep", TJSON::object());
  const int64_t toets = post("notilotoets", TJSON{{"NotiloID", notilo}, {"GroepID", groep}});
  const int64_t looseToets = post("notilotoets", TJSON::object());
  const int64_t parameter = post("NotiloParameter", TJSON{{"NotiloID", notilo}, {"ParameterType", "KLEUR"}});
  post("NotiloParameter", TJSON{{"ParameterType", "KLEUR"}});
  const int64_t vak = post("notilovak", TJSON{{"GroepID", groep}});
  post("notilovak", TJSON{{"GroepID", looseGroep}});
  const int64_t punt = post("NotiloPunt", TJSON{{"NotiloID", notilo}, {"ToetsID", toets}});
  post("NotiloPunt", TJSON{{"ToetsID", looseToets}});
  const std::string id = std::to_string(notilo);

  struct TCase {
    const char* resource;
    std::string query;
    std::string refusal;         // empty: answered with the rows below
    std::set<int64_t> rows;
  };
  const TCase cases[] = {
      {"notilogroep", "Notilo=" + id, "", {groep}},
      {"notilogroep", "Notilo=abc", "Ongeldige Notilo: abc", {}},
      {"NotiloParameter", "ParameterType=KLEUR&Notilo=1;1", "Ongeldige Notilo: 1;1", {}},
      {"NotiloParameter", "ParameterType=KLEUR&Notilo=", "Ongeldige Notilo: ", {}},
      {"NotiloParameter", "ParameterType=KLEUR&Notilo=" + id, "", {parameter}},
      {"notilovak", "Notilo=abc", "Ongeldige Notilo: abc", {}},
      {"notilovak", "Notilo=" + id, "", {vak}},
      {"notilopersoon", "Notilo=x1", "Ongeldige Notilo: x1", {}},
      {"NotiloPunt", "Notilo=" + id + "&Groep=abc", "Ongeldige Groep: abc", {}},
      {"NotiloPunt", "Notilo=" + id + "&Groep=" + std::to_string(groep), "", {punt}},
      // No record belongs to a negative ID, also none that lacks the member.
      {"notilogroep", "Notilo=-1", "", {}},
      {"notilovak", "Notilo=-1", "", {}},
      {"NotiloPunt", "Groep=-1", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.resource) + "?" + c.query);
    try {
      std::set<int64_t> rows;
      for (const TJSON& row : client.RESTGetList(c.resource, "", c.query + "&Limit=0")) rows.insert(row["ID"].get<int64_t>());
      EXPECT_EQ(c.refusal, "") << "answered";
      EXPECT_EQ(rows, c.rows);
    } catch (const EOvixWebClient& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("code 400"), std::string::npos) << message;
      EXPECT_EQ(message.substr(message.find("content:\r\n ") + 11),
                R"({"message":")" + c.refusal + R"(","success":false})");
    }
  }
}

}  // namespace
}  // namespace notilo
