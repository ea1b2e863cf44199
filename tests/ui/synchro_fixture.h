#pragma once
// What the synchronisation, report-period and upload dialog tests share: a
// stand-in of their own with the sample school, a person record for every
// pupil of the administration, a new gradebook of this school year opened
// from it, and the stand-in's control paths (request log, faults, stored
// uploads) with a client of the sample teacher to look at its records.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/ovixwebclient.h"
#include "ui/common/prompts.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace notilo {
class TBerekenToets;
class TGroep;
class TVak;
}  // namespace notilo

namespace notilo::testing {

// The control paths TUiStandIn leaves out.
nlohmann::json StandInControl(const TUiStandIn& standIn, const std::string& method, const std::string& path,
                              const std::string& body = "");
// The fault plan of the stand-in (see its --faults option); "" clears it.
void SetStandInFaults(const TUiStandIn& standIn, const std::string& spec);
// The synchronisation's group and pupil steps run on the open gradebook
// without the dialog, each followed by a save of the whole gradebook.
void SynchroniseGroupsWithoutDialog(int schooljaar);
void SynchronisePupilsWithoutDialog(int schooljaar);
// Every report point the stand-in stored, in the order they came.
nlohmann::json StandInUploads(const TUiStandIn& standIn);
// Checks that `told` is told as a failed save is: an error box whose text
// starts with `firstLine`, names `notDone` under "Niet bewaard:", keeps the
// cause behind the details, and shows no raw text of the server or library.
void ExpectFailureBox(const TPromptRequest& told, const std::string& firstLine, const std::string& notDone);

class SynchroUiTest : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new gradebook of this school year on the stand-in, opened and current.
  void OpenNewGradebook(const std::string& naam);
  // The current gradebook opened again from the server, with every group's
  // sources, subjects, memberships and columns (and their period sources).
  void Reopen();
  // What the current gradebook holds: a line per group, source, membership
  // and column (with its number of period sources), without server IDs.
  std::multiset<std::string> Contents() const;

  // The server's records of a resource whose member holds the value.
  std::vector<TJSON> Records(const std::string& resource, const char* member, int value);
  // The paths of the POST requests since the log was last cleared, one per creation.
  std::vector<std::string> Creations();
  TGroep* GroepNamed(const std::string& name) const;

  // What the synchronisation dialog leads to, without it: the sample
  // teacher's groups with their pupils, saved.
  void SynchroniseWithoutDialog();
  // The pupils of every group's sources put into the group, saved.
  void SynchronisePupilsWithoutDialog();
  // A class of the administration as a further source of the group, saved.
  void AddKlas(TGroep* groep, int klasID, const std::string& code, const std::string& omschrijving);
  // The administration's subjects of the group, created and saved.
  void AddVakken(TGroep* groep);
  // The report-period columns of the group and subject, created and saved.
  void AddRapportKolommen(TGroep* groep, TVak* vak);

  std::unique_ptr<TUiStandIn> standIn;
  TOvixWebClient client;
  int notiloID = 0;
  int schooljaar = 0;
};

}  // namespace notilo::testing
