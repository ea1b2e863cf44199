/*
 * Tests how the configured databank entry is chosen and how a databank is opened and closed. The
 * first group works on a private TEnvironment: SanitizeFileNamePart turns a user name into a
 * file-name part, and GetConfiguredDatabank finds or adds an entry from the configured name, user
 * and file name, setting its force argument to say whether the entry must be created. The second
 * group installs a global environment, status handler and open handler, then checks that
 * OpenDatabank makes the entry and gradebook current and writes the list file, and that a failed
 * open changes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "core/status.h"

namespace notilo {
namespace {

TEST(NotiloDatabank, SanitizeFileNamePartKeepsLettersDigitsPointAndUnderscore) {
  // Each pair is an input and its expected part: spaces, @, hyphens, slashes, colons and a
  // non-ASCII letter such as ë each become an underscore, and an empty input gives an empty part.
  const std::pair<const char*, const char*> cases[] = {
      {"jan.peeters@school be", "jan.peeters_school_be"},
      {"Jan_Peeters-2", "Jan_Peeters_2"},
      {"", ""},
      {"Zoë", "Zo_"},
      {"a/b\\c:d", "a_b_c_d"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeFileNamePart(in), out) << in;
}

// Each test starts from a fresh environment and a force flag of false, so the flag's value after a
// call shows what GetConfiguredDatabank wrote into it.
class ConfiguredDatabank : public ::testing::Test {
protected:
  TEnvironment env{false};
  bool force = false;
};

TEST_F(ConfiguredDatabank, NothingConfiguredGivesNoEntry) {
  // The flag starts true here; with nothing configured the call returns nullptr, adds no entry and
  // leaves the flag true.
  force = true;
  EXPECT_EQ(GetConfiguredDatabank(env, force), nullptr);
  EXPECT_EQ(env.Databanken().Count(), 0u);
  EXPECT_TRUE(force);
}

TEST_F(ConfiguredDatabank, ANewNameIsAddedForcedWithAWorkFileName) {
  env.SetDBName("Wiskunde");
  env.SetSyncUser("jan.peeters@school be");
  env.SetForceCreate(true);
  // A name not yet in the list is added for the current school year and marked forced; its file
  // name is the sanitized sync user, twelve digits and .ovn, and only the digit count is checked.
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
  // With only a file name, the entry takes the default name Werkboekje and keeps that file name,
  // and the flag stays false.
  TDatabank* entry = GetConfiguredDatabank(env, force);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "Werkboekje");
  EXPECT_EQ(entry->Filename(), "boek.ovn");
  EXPECT_FALSE(force);
}

TEST_F(ConfiguredDatabank, AKnownEntryIsNotForcedAndAnEmptyUserGivesOnlyDigits) {
  TDatabank* known = env.Databanken().AddDatabank("Fysica", TEnvironment::CurrentSchooljaar());
  // The lowercase name finds the entry added as "Fysica"; because it already existed it is not
  // forced, and with no sync user its file name is only the digits and .ovn.
  env.SetDBName("fysica");
  EXPECT_EQ(GetConfiguredDatabank(env, force), known);
  EXPECT_FALSE(known->Forced());
  EXPECT_TRUE(std::regex_match(known->Filename(), std::regex(R"(\d{12}\.ovn)"))) << known->Filename();
}

}  // namespace
}  // namespace notilo

namespace notilo {
namespace {

namespace fs = std::filesystem;

// A configuration in a folder of its own and a loader that makes the gradebook.
class OpenDatabankTest : public ::testing::Test {
protected:
  // XDG_CONFIG_HOME points at a fresh temporary folder so the list file is written under it. The
  // open handler records its arguments joined by bars, throws ENotilo when fail is set, and
  // otherwise installs a TNotilo whose OID is the requested id.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "notilo-databank-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the created folder's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    setenv("XDG_CONFIG_HOME", base_.c_str(), 1);
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    GEnvironment()->SetDBUsername("gebruiker");
    GEnvironment()->SetDBPassword("pw");
    InitStatus();
    StatusHandler = [this](const std::string& message) { shown.push_back(message); };
    SetOpenNotiloHandler([this](const std::string& connection, const std::string& database, const std::string& user,
                                const std::string& password, int id) {
      opened.push_back(connection + "|" + database + "|" + user + "|" + password + "|" + std::to_string(id));
      if (fail) throw ENotilo("Server down");
      auto notilo = std::make_unique<TNotilo>();
      notilo->OID().SetAsInt64(id);
      SetGNotilo(std::move(notilo));
    });
  }
  // The databank is closed before the handlers and environment are cleared, and the temporary
  // folder is removed last.
  void TearDown() override {
    CloseDatabank();
    SetOpenNotiloHandler(nullptr);
    StatusHandler = nullptr;
    DoneStatus();
    SetGEnvironment(nullptr);
    fs::remove_all(base_);
  }
  std::string base_;
  std::vector<std::string> opened;
  std::vector<std::string> shown;
  bool fail = false;
};

// Opening entry 12 passes its id with connection notilo and an empty database; the entry becomes
// current and takes the Last mark from the other entry, the gradebook gets its name and year, and
// the loading message is cleared afterwards.
TEST_F(OpenDatabankTest, OpeningMakesEntryAndGradebookCurrentAndWritesTheList) {
  TDatabank* other = GEnvironment()->Databanken().AddDatabank("Fysica", 2024);
  other->SetLast(true);
  TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Wiskunde", 2024);
  entry->SetID(12);
  EXPECT_EQ(OpenDatabank(entry, false), entry);
  EXPECT_EQ(opened, std::vector<std::string>{"notilo||gebruiker|pw|12"});
  EXPECT_EQ(GDatabank(), entry);
  EXPECT_TRUE(HasGDatabank());
  EXPECT_TRUE(entry->Last());
  EXPECT_FALSE(other->Last());
  ASSERT_NE(GNotilo(), nullptr);
  EXPECT_EQ(GNotilo()->Name(), "Wiskunde");
  EXPECT_EQ(GNotilo()->Schooljaar(), 2024);
  EXPECT_EQ(GNotilo()->ObjectState(), posEmpty);
  EXPECT_EQ(shown.front(), "Loading data...");
  EXPECT_EQ(CurrentStatus(), "");
  EXPECT_TRUE(fs::exists(base_ + "/OVIX Notiloje/notilo.ini"));

  EXPECT_TRUE(CloseDatabank());
  EXPECT_FALSE(HasGDatabank());
  EXPECT_EQ(GNotilo(), nullptr);
}

// An entry owned by no list is not opened as is: OpenDatabank returns a new entry in the
// environment's list with the same name, year and id.
TEST_F(OpenDatabankTest, AnEntryOfNoListIsCopiedIntoTheList) {
  TDatabank loose(nullptr);
  loose.SetName("Nieuw");
  loose.SetSchooljaar(2025);
  loose.SetID(40);
  TDatabank* entry = OpenDatabank(&loose, true);
  EXPECT_NE(entry, &loose);
  EXPECT_EQ(GEnvironment()->Databanken().FindDatabank("Nieuw", 2025), entry);
  EXPECT_EQ(entry->ID(), 40);
  EXPECT_EQ(GDatabank(), entry);
}

// The handler's exception passes out of OpenDatabank, with no current entry, no Last mark, an
// empty status and no list file.
TEST_F(OpenDatabankTest, AFailedOpenLeavesEntryAndListAsTheyWere) {
  TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Wiskunde", 2024);
  fail = true;
  EXPECT_THROW(OpenDatabank(entry, false), ENotilo);
  EXPECT_FALSE(HasGDatabank());
  EXPECT_FALSE(entry->Last());
  EXPECT_EQ(CurrentStatus(), "");
  EXPECT_FALSE(fs::exists(base_ + "/OVIX Notiloje/notilo.ini"));
}

}  // namespace
}  // namespace notilo
