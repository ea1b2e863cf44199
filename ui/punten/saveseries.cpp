/*
 * Carries out TSaveSeries. Each save runs inside Run, which files its name as stored or not stored
 * and keeps the first exception as the cause. Commit then either confirms the stored names or,
 * when it fails, moves them to the front of the not-stored list and makes its own exception the
 * cause. Report shows one message from that cause, and the naming helpers build its lines.
 */
#include "ui/punten/saveseries.h"

#include <stdexcept>
#include <unordered_set>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "local/localrows.h"
#include "ui/common/savefailure.h"

namespace notilo {

bool TSaveSeries::Save(TBaseObject& object, const std::string& name) {
  return Run([&object] { object.Save(); }, name);
}

bool TSaveSeries::Run(const std::function<void()>& save, const std::string& name) {
  try {
    save();
    stored_.push_back(name);
    return true;
  } catch (const std::exception&) {
    // Only the first failure is kept as the cause; a later failure adds just its name.
    if (!cause_) cause_ = std::current_exception();
    notStored_.push_back(name);
    return false;
  }
}

bool TSaveSeries::Commit() {
  try {
    CommitLocalAction();
    stored_.clear();
    return true;
  } catch (const std::exception&) {
    // The commit's failure says more than an object's that came before it:
    // the action as a whole is not in the file.
    cause_ = std::current_exception();
    // A name already listed is not added again. For example, stored {A, B} and notStored {B, C}
    // give notStored {A, B, C}.
    std::unordered_set<std::string> named(notStored_.begin(), notStored_.end());
    std::vector<std::string> names;
    for (const std::string& name : stored_)
      if (named.insert(name).second) names.push_back(name);
    notStored_.insert(notStored_.begin(), names.begin(), names.end());
    stored_.clear();
    return false;
  }
}

bool TSaveSeries::Report() const {
  if (!cause_) return true;
  try {
    std::rethrow_exception(cause_);
  } catch (const std::exception& e) {
    ShowSaveFailure(firstLine_, notStored_, e);
  }
  return false;
}

std::string PuntLeerlingName(const TBasePunt& punt) {
  const TLeerling* leerling = punt.Leerling();
  return leerling != nullptr ? leerling->Naam() + " " + leerling->Voornaam() : std::string("?");
}

std::string PuntName(const TBasePunt& punt) { return "Punt van " + PuntLeerlingName(punt); }

std::string KolomName(const TBaseToets& toets) { return "Kolom " + toets.Code(); }

void UnmarkAndSaveDependents(TBaseToets& toets, TSaveSeries& series) {
  std::vector<TBerekenToets*> dependents;
  toets.FindDependentToetsen(dependents);
  if (auto* bereken = dynamic_cast<TBerekenToets*>(&toets)) dependents.push_back(bereken);
  // Every mark goes before the first save: a failing save leaves no total
  // claiming values the report does not have.
  std::vector<TBerekenToets*> toSave;
  for (TBerekenToets* bereken : dependents) {
    // A column is skipped unless it was sent or still has unsaved changes.
    if (!bereken->Doorgestuurd() && !bereken->Dirty()) continue;
    bereken->SetDoorgestuurd(false);
    toSave.push_back(bereken);
  }
  // The saves run from the back of toSave. When the column itself is calculated and needs a save,
  // it was pushed last, so it is saved first.
  for (auto it = toSave.rbegin(); it != toSave.rend(); ++it) series.Save(**it, KolomName(**it));
}

}  // namespace notilo
