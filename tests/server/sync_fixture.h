#pragma once
// An open gradebook in memory for the synchronisation models, with visitor
// groups that stand in for the server: reads find nothing, saves are
// recorded, and "SearchLeerlingID" finds the pupils of a small registry.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"

namespace notilo {

class SyncFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TGroep* AddGroep(const std::string& omschrijving);
  TBron* AddBron(TGroep* groep, int bronID, TBronSubType subType, const std::string& code = "",
                 const std::string& omschrijving = "");
  TLeerling* AddLeerling(int llId, const std::string& voornaam, const std::string& naam);
  TBronData* MakeBronData(int id, TBronDataType type, const std::string& code = "", const std::string& omschrijving = "");
  TBronLeerling* MakeBronLeerling(TBronLeerlingList& list, int llId, TDateTime van, TDateTime tot,
                                  const std::string& klasCode = "3A");

  TNotilo* notilo = nullptr;
  TBronDataList records;
  bool savedRemoteMode = true;
};

// Pupils that the stand-in "SearchLeerlingID" finds, by administration ID.
std::map<int, std::pair<std::string, std::string>>& ServerLeerlingen();
// (group, class name) of every object a save group visited.
std::vector<std::pair<std::string, std::string>>& SavedObjects();

}  // namespace notilo
