// A gradebook whose settings row the service no longer returns: its settings
// are still those of the existing gradebook, so saving them never creates a
// second "notilo" row.
#include <gtest/gtest.h>

#include <memory>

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

class SettingsRowTest : public testing::TStandInSessionTest {
protected:
  // The "notilo" rows of that name, deleted ones included.
  std::vector<TJSONData> GradebookRows(const std::string& naam) {
    std::vector<TJSONData> rows;
    for (const TJSONData& row : client.RESTGetList("notilo", "", "ShowDeleted=1&Limit=0"))
      if (row.value("Naam", std::string()) == naam) rows.push_back(row);
    return rows;
  }

  // The POSTs to "notilo" since the requests were last cleared.
  int CreatesOfGradebooks() {
    int creates = 0;
    for (const std::string& call : RESTRequests())
      if (call == "POST notilo") ++creates;
    return creates;
  }
};

TEST_F(SettingsRowTest, SettingsOfAGradebookWithoutItsRowAreNeverCreated) {
  struct TCase {
    const char* naam;
    bool removed;  // the row is gone; otherwise it is marked deleted and so no longer listed
  };
  for (const TCase& c : {TCase{"Zonder instellingen", false}, TCase{"Verdwenen", true}}) {
    SCOPED_TRACE(c.naam);
    TNotilo created;
    created.SetName(c.naam);
    const int id = PostNotilo(connection, created);
    if (c.removed) client.RESTDelete("notilo", std::to_string(id));
    else DeleteNotilo(connection, id);

    OpenNotiloByID("notilo", "", "", "", id);
    TNotilo& notilo = *GNotilo();
    notilo.SetName(c.naam);
    standIn->ClearRequests();
    std::string failure;
    for (int rowHeight : {31, 33}) {
      notilo.Configuratie()->SetRowHeight(rowHeight);
      try {
        SaveNotiloData();
      } catch (const Exception& e) {
        failure = e.what();
      }
    }
    EXPECT_EQ(CreatesOfGradebooks(), 0);
    const std::vector<TJSONData> rows = GradebookRows(c.naam);
    if (c.removed) {
      // Nothing to update: the save says so instead of making a new gradebook.
      EXPECT_NE(failure.find("Record niet gevonden: notilo/" + std::to_string(id)), std::string::npos) << failure;
      EXPECT_TRUE(rows.empty());
    } else {
      EXPECT_EQ(failure, "");
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].value("ID", 0), id);
      EXPECT_EQ(rows[0].value("Rowheight", 0), 33);
      EXPECT_EQ(notilo.Configuratie()->OID().AsString(), std::to_string(id));
    }
  }
}

}  // namespace
}  // namespace notilo
