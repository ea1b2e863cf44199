// Opening a gradebook makes its connection the default one of the default
// persistence layer, so later visitor runs without a name use it.
#include <gtest/gtest.h>

#include "opf/tipersistence.h"
#include "server/notiloload.h"
#include "tests/server/rest_fixture.h"

namespace notilo {
namespace {

using testing::RestTest;

TEST_F(RestTest, OpeningAGradebookSetsTheDefaultConnectionName) {
  TtiOPFManager& manager = GTIOPFManager();
  const std::string savedLayer = manager.DefaultPersistenceLayerName();
  manager.SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
  TtiPersistenceLayer* layer = manager.PersistenceLayers().DefaultPersistenceLayer();
  ASSERT_NE(layer, nullptr);
  const std::string savedConnection = layer->DefaultDBConnectionName();
  layer->SetDefaultDBConnectionName("");

  OpenNotiloByID("notilo", "", "user", "pw", 12);
  EXPECT_EQ(layer->DefaultDBConnectionName(), "notilo");
  OpenNotiloByID("andere", "", "", "", 13);
  EXPECT_EQ(layer->DefaultDBConnectionName(), "andere");

  layer->SetDefaultDBConnectionName(savedConnection);
  if (!savedLayer.empty()) manager.SetDefaultPersistenceLayerName(savedLayer);
}

}  // namespace
}  // namespace notilo
