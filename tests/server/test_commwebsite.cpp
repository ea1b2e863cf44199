#include "server/commwebsite.h"

#include <gtest/gtest.h>

#include "core/status.h"

namespace notilo {
namespace {

TEST(WebSiteComm, AddLimitOnlyWhenNoLimitIsNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Limit=0"},
      {"Klas=3", "Klas=3&Limit=0"},
      {"&Klas=3&pl=ID", "&Klas=3&pl=ID&Limit=0"},
      {"Klas=3&LIMIT=20", "Klas=3&LIMIT=20"},
      {"MaxLimit=5", "MaxLimit=5"},
      {"Limit", "Limit&Limit=0"},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(TWebSiteComm::AddLimit(query), expected) << query;
}

TEST(WebSiteComm, SchoolDataUserIsTheLoginBetweenBracketsOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"Marie Wouters [mwouters]", "mwouters"},
      {"mwouters", "mwouters"},
      {"Marie ]mw[ Wouters", "Marie ]mw[ Wouters"},
      {"Marie [mw] [x]", "mw"},
  };
  for (const auto& [user, expected] : cases) {
    TWebSiteComm comm;
    comm.SetSchoolDataUser(user);
    EXPECT_EQ(comm.SchoolDataUser(), expected) << user;
    comm.SetSchoolDataUser("iemand anders");
    EXPECT_EQ(comm.SchoolDataUser(), expected) << user;
  }
}

TEST(WebSiteComm, SlashOnlyForAnAddressWithoutDocument) {
  const std::pair<const char*, bool> cases[] = {
      {"https://school.example", true},
      {"school.example", true},
      {"https://school.example/ovix/", true},
      {"https://school.example/index.html", false},
      {"https://school.example/ovix", false},
      {"https://school.example:8080", true},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(WebSiteNeedsSlash(address), expected) << address;
}

TEST(WebSiteComm, NeverLoggedOnIsExpired) {
  TWebSiteComm comm;
  EXPECT_TRUE(comm.LoginExpired());
  EXPECT_EQ(comm.LastLogin(), 0);
}

TEST(WebSiteComm, StatusTextsOfContactAndProgress) {
  InitStatus();
  std::vector<std::string> shown;
  StatusHandler = [&](const std::string& message) { shown.push_back(message); };
  TWebSiteComm comm;
  comm.PushContactStatus("Ophalen lijst notilojes van website");
  comm.ShowProgress("Ophalen 100% lijst", 2, 7);
  PopStatus();
  DoneStatus();
  EXPECT_EQ(shown, (std::vector<std::string>{"Ophalen lijst notilojes van website: website contacteren.",
                                              "Ophalen 100% lijst: verwerking 2/7", ""}));
}

TEST(WebSiteComm, SharedInstanceIsMadeOnce) {
  TWebSiteComm* first = GetWebSiteComm();
  EXPECT_EQ(GetWebSiteComm(), first);
  EXPECT_EQ(GWebSiteComm.get(), first);
  GWebSiteComm.reset();
}

}  // namespace
}  // namespace notilo
