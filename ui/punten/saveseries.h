#pragma once
// A series of saves that one teacher's action starts (points, then the totals
// that show them): each object is saved in turn, what failed stays marked
// unsaved in memory, and one message names everything not stored.
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace notilo {

class TBasePunt;
class TBaseToets;
class TBerekenToets;
class TBaseObject;

class TSaveSeries {
public:
  // `firstLine` opens the message when something was not stored.
  explicit TSaveSeries(std::string firstLine) : firstLine_(std::move(firstLine)) {}

  // Saves the object; a failure is remembered under `name`. False when it failed.
  bool Save(TBaseObject& object, const std::string& name);
  // The same for a save that is no single object's (a list, a visitor group).
  bool Run(const std::function<void()>& save, const std::string& name);
  // Ends the teacher's action: its saves are committed (local mode; a remote
  // save is final at once), and only then does a deletion count, so nothing
  // is freed before. A failed commit puts every object of the action back to
  // awaiting its save: what the series stored is then named as not stored.
  // False when the commit failed.
  bool Commit();
  // Adds a line to the message's first line (what did happen all the same).
  void AddToFirstLine(const std::string& line) { firstLine_ += "\r\n" + line; }
  // For a message whose first line depends on what the commit left stored.
  void SetFirstLine(std::string line) { firstLine_ = std::move(line); }
  // Names an object that was not tried (a series cut short after a failure).
  void NotTried(const std::string& name) { notStored_.push_back(name); }
  bool Failed() const { return static_cast<bool>(cause_); }
  const std::vector<std::string>& NotStored() const { return notStored_; }
  // Tells the teacher what was not stored, when something was; true when all was stored.
  bool Report() const;

private:
  std::string firstLine_;
  std::vector<std::string> notStored_;
  // What the series stored, until the commit confirms it.
  std::vector<std::string> stored_;
  std::exception_ptr cause_;
};

// Told when points are to go into a column whose deletion awaits the store.
inline constexpr const char* kKolomWordtVerwijderd =
    "Deze kolom wordt verwijderd: er kunnen geen punten meer in ingegeven worden.";

// "Aerts Jan": the pupil whose point it is ("?" when none).
std::string PuntLeerlingName(const TBasePunt& punt);
// "Punt van Aerts Jan": how a point is named in a list of what was not stored.
std::string PuntName(const TBasePunt& punt);
// "Kolom TOT1".
std::string KolomName(const TBaseToets& toets);

// The calculated columns that show the column's points, directly or through
// other totals, and the column itself when it is calculated, lose their sent
// mark in memory first; then each that was marked or still awaits a save is
// saved, also when another fails.
void UnmarkAndSaveDependents(TBaseToets& toets, TSaveSeries& series);

}  // namespace notilo
