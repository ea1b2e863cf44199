#include <gtest/gtest.h>

#include <regex>

#include "core/config.h"
#include "core/notilodatabank.h"

namespace notilo {
namespace {

TEST(NotiloDatabank, SanitizeFileNamePartKeepsLettersDigitsPointAndUnderscore) {
  const std::pair<const char*, const char*> cases[] = {
      {"jan.peeters@school be", "jan.peeters_school_be"},
      {"Jan_Peeters-2", "Jan_Peeters_2"},
      {"", ""},
      {"Zoë", "Zo_"},
      {"a/b\\c:d", "a_b_c_d"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeFileNamePart(in), out) << in;
}

class ConfiguredDatabank : public ::testing::Test {
protected:
  TEnvironment env{false};
  bool force = false;
};

TEST_F(ConfiguredDatabank, NothingConfiguredGivesNoEntry) {
  force = true;
  EXPECT_EQ(GetConfiguredDatabank(env, force), nullptr);
  EXPECT_EQ(env.Databanken().Count(), 0u);
  EXPECT_TRUE(force);
}

TEST_F(ConfiguredDatabank, ANewNameIsAddedForcedWithAWorkFileName) {
  env.SetDBName("Wiskunde");
  env.SetSyncUser("jan.peeters@school be");
  env.SetForceCreate(true);
  TDatabank* entry = GetConfiguredDatabank(env, force);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "Wiskunde");
  EXPECT_EQ(entry->Schooljaar(), TEnvironment::CurrentSchooljaar());
  EXPECT_TRUE(entry->Forced());
  EXPECT_TRUE(force);
  EXPECT_TRUE(std::regex_match(entry->Filename(), std::regex(R"(jan\.peeters_school_be\d{12}\.ovn)"))) << entry->Filename();
  EXPECT_EQ(env.Databanken().Count(), 1u);
  // Asking again finds the same entry.
  EXPECT_EQ(GetConfiguredDatabank(env, force), entry);
  EXPECT_EQ(env.Databanken().Count(), 1u);
}

TEST_F(ConfiguredDatabank, OnlyAFileNameUsesTheDefaultNameAndKeepsTheFile) {
  env.SetDBFilename("boek.ovn");
  TDatabank* entry = GetConfiguredDatabank(env, force);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "Werkboekje");
  EXPECT_EQ(entry->Filename(), "boek.ovn");
  EXPECT_FALSE(force);
}

TEST_F(ConfiguredDatabank, AKnownEntryIsNotForcedAndAnEmptyUserGivesOnlyDigits) {
  TDatabank* known = env.Databanken().AddDatabank("Fysica", TEnvironment::CurrentSchooljaar());
  env.SetDBName("fysica");
  EXPECT_EQ(GetConfiguredDatabank(env, force), known);
  EXPECT_FALSE(known->Forced());
  EXPECT_TRUE(std::regex_match(known->Filename(), std::regex(R"(\d{12}\.ovn)"))) << known->Filename();
}

}  // namespace
}  // namespace notilo
