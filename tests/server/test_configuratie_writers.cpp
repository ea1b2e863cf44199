// The settings writers: the settings share the gradebook's own record, so
// those of a gradebook the service knows are always a PUT of that record.
#include <gtest/gtest.h>

#include "core/mdlnotilo.h"
#include "tests/server/rest_fixture.h"

namespace notilo {
namespace {

using testing::RestTest;

TEST_F(RestTest, SettingsOfAnExistingGradebookAreUpdatedNeverCreated) {
  struct TCase {
    const char* what;
    TPerObjectState state;  // before the change
    const char* oid;
  };
  const TCase cases[] = {
      {"read", posClean, "7"},
      {"no settings row read", posPK, ""},
      {"settings put in place afresh", posEmpty, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TNotilo& notilo = NewNotilo(7);
    notilo.SetName("Wiskunde");
    TConfiguratie* config = notilo.Configuratie();
    config->SetObjectState(c.state);
    if (*c.oid != '\0') config->OID().SetAsString(c.oid);
    config->SetRowHeight(31);
    connection.calls.clear();
    Run("SaveConfiguratie", config);
    EXPECT_EQ(connection.calls,
              std::vector<std::string>{R"(PUT notilo/7 {"Naam":"Wiskunde","LeerlingSort":0,"Rowheight":31})"});
    EXPECT_EQ(config->OID().AsString(), "7");
    EXPECT_EQ(config->ObjectState(), posClean);
  }

  // A gradebook not yet on the service has no record to update.
  NewNotilo(0).Configuratie()->SetObjectState(posEmpty);
  GNotilo()->Configuratie()->SetRowHeight(31);
  connection.calls.clear();
  Run("SaveConfiguratie", GNotilo()->Configuratie());
  ASSERT_EQ(connection.calls.size(), 1u);
  EXPECT_EQ(connection.calls[0].substr(0, 12), "POST notilo ");
}

}  // namespace
}  // namespace notilo
