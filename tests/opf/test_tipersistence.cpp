/*
 * Tests the class-to-table mapping register, the persistence manager with its NullObject layer,
 * the counting OID generator, and database connections made through that layer. Mappings are
 * registered per class, by template or by class name, and a collection class is linked to item
 * classes so lookups on a list go through its item class. The connection tests use the NullObject
 * layer as default over a database file in a fresh temporary folder, running SQL and reading
 * results as text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "opf/tipersistence.h"

namespace notilo {
namespace {

class TGroepX : public TtiObject {
  NOTILO_TI_CLASS(TGroepX, TtiObject)
};
class TGroepXList : public TtiObjectList {
  NOTILO_TI_CLASS(TGroepXList, TtiObjectList)
};
class TLosX : public TtiObject {
  NOTILO_TI_CLASS(TLosX, TtiObject)
};

TEST(TtiClassDBMappingMgr, CollectionFindsTheTableOfItsFirstItemClass) {
  TtiClassDBMappingMgr m;
  // Two attribute mappings send one class to one table; TAnder is registered by name only, with no
  // class shown.
  m.RegisterMapping<TGroepX>("notilogroep", "OID", "ID");
  m.RegisterMapping<TGroepX>("notilogroep", "Naam", "Naam");
  m.RegisterMapping("TAnder", "ander", "OID", "ID");
  m.RegisterCollection<TGroepXList, TGroepX>();
  // A second item class for the same collection; the lookups below use the first one registered,
  // TGroepX.
  m.RegisterCollection("TGroepXList", "TAnder");

  TGroepX g;
  TGroepXList list;
  TLosX los;
  EXPECT_EQ(m.ResourceFor(g), "notilogroep");
  EXPECT_EQ(m.ResourceFor(list), "notilogroep");
  // A class with no mapping gets an empty table name.
  EXPECT_EQ(m.ResourceFor(los), "");
  // The list's mappings are those of TGroepX, in registration order: OID to ID, then Naam to Naam.
  const auto maps = m.AttrColMapsFor(list);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[1].AttrName, "Naam");
  EXPECT_EQ(maps[1].ColName, "Naam");
  EXPECT_TRUE(m.IsCollection("TGroepXList"));
  EXPECT_FALSE(m.IsCollection("TGroepX"));
}

TEST(TtiOPFManager, NullObjectLayerExistsAndCanBeTheDefault) {
  TtiOPFManager mgr;
  EXPECT_EQ(mgr.PersistenceLayers().LayerNames(), std::vector<std::string>{"NullObject"});
  EXPECT_EQ(mgr.DefaultPersistenceLayerName(), "");
  EXPECT_THROW(mgr.SetDefaultPersistenceLayerName("Sqlite"), EtiOPFException);
  // The layer name is matched without regard to case and reported in its registered form.
  mgr.SetDefaultPersistenceLayerName("nullobject");
  EXPECT_EQ(mgr.DefaultPersistenceLayerName(), "NullObject");
  EXPECT_FALSE(mgr.DatabaseExists("notilo"));
}

TEST(TtiOIDGeneratorInt64, CountsUpFromTheFirstValue) {
  TtiOIDGeneratorInt64 gen(7);
  TOID a, b;
  gen.AssignNextOID(a);
  gen.AssignNextOID(b);
  EXPECT_EQ(a.AsString(), "7");
  EXPECT_EQ(b.AsString(), "8");
}

class SQLiteConnectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder name carries the random seed and the test name so runs and tests do not share
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("notilo-opf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // ConnectDatabase works through the default layer, so one is set before any test connects.
    mgr.SetDefaultPersistenceLayerName("NullObject");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  TtiOPFManager mgr;
};

TEST_F(SQLiteConnectionTest, ConnectExistsQueryDisconnect) {
  const std::string file = (dir / "notilo.db").string();
  mgr.ConnectDatabase("notilo", file, "user", "pass");
  EXPECT_TRUE(mgr.DatabaseExists("notilo"));
  // Database names are matched without regard to case.
  EXPECT_TRUE(mgr.DatabaseExists("NOTILO"));
  TtiDatabase* db = mgr.PersistenceLayers().DefaultPersistenceLayer()->DBConnectionPools().Find("notilo");
  ASSERT_NE(db, nullptr);
  db->ExecSQL("create table t (id integer, naam text); insert into t values (1, 'één'); insert into t values (2, null);");
  TtiQueryResult r = db->Query("select id, naam from t order by id");
  EXPECT_EQ(r.Columns, (std::vector<std::string>{"id", "naam"}));
  ASSERT_EQ(r.Rows.size(), 2u);
  // Values come back as text, and a SQL null comes back as an empty string.
  EXPECT_EQ(r.Rows[0][1], "één");
  EXPECT_EQ(r.Rows[1][1], "");
  EXPECT_THROW(db->Query("select * from ontbreekt"), EtiOPFDBException);

  mgr.DisconnectDatabase("notilo");
  EXPECT_FALSE(mgr.DatabaseExists("notilo"));
  mgr.DisconnectDatabase("notilo");  // twice is harmless

  // The data went to the file.
  mgr.ConnectDatabase("again", file, "", "");
  // A second connection under another name reads the two rows back from the same file.
  TtiDatabase* again = mgr.PersistenceLayers().FindByName("NullObject")->DBConnectionPools().Find("again");
  EXPECT_EQ(again->Query("select count(*) from t").Rows[0][0], "2");
  // Clearing the pools drops the layer's connections, so the name no longer exists.
  mgr.PersistenceLayers().DefaultPersistenceLayer()->DBConnectionPools().Clear();
  EXPECT_FALSE(mgr.DatabaseExists("again"));
}

TEST_F(SQLiteConnectionTest, UnopenableFileFailsWithoutAConnection) {
  const std::string file = (dir / "missing-folder" / "x.db").string();
  // The parent folder does not exist, so the connect throws and nothing is left under the name.
  EXPECT_THROW(mgr.ConnectDatabase("bad", file, "", ""), EtiOPFDBException);
  EXPECT_FALSE(mgr.DatabaseExists("bad"));
}

TEST_F(SQLiteConnectionTest, EmptyDatabaseNameStaysInMemory) {
  mgr.ConnectDatabase("notilo", "", "abcd", "abcd");
  EXPECT_TRUE(mgr.DatabaseExists("notilo"));
  // With an empty file name the database is held in memory, so nothing is written to the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
}  // namespace notilo
