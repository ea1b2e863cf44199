#pragma once
// Rows of the points-entry dialog and the statistics of a numeric column.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fixedpoint.h"
#include "core/baseopf.h"
#include "core/mdlnotilo.h"
#include "core/storedcopy.h"

namespace notilo {

// One pupil's row: turns every edit into the right change of the point and
// can undo all of them.
class TDisplayPuntenIngave : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayPuntenIngave, TBaseObject)

public:
  TDisplayPuntenIngave();
  ~TDisplayPuntenIngave() override;

  TLeerling* Leerling = nullptr;
  TLid* Lid = nullptr;
  TBaseToets* Toets = nullptr;

  TBasePunt* Punt() const { return punt_; }
  // Attaches the pupil's existing point (or none) and keeps its stored copy for Cancel.
  void SetPunt(TBasePunt* punt);
  // Cancel: puts the point back as it was when the row was attached (or as
  // the last confirmed save left it). When the store may hold something else
  // (a save stored it, or its outcome is unknown) the restored point awaits a
  // save (AwaitsRestoreSave); a point made here and never stored leaves the
  // gradebook.
  void RestorePunt();
  // After a save: what the store confirmed becomes what Cancel returns to.
  void KeepSavedPunt();
  bool AwaitsRestoreSave() const { return awaitsRestoreSave_; }
  // After the restored point was saved: a point made here that the store
  // deleted leaves the gradebook.
  void RestoreSaved();
  // Whether the row's point, code or comment differs from what Cancel returns to.
  bool IsGewijzigd() const;

  std::string GetLeerlingOmschrijving() const;
  std::string GetPuntAsString() const;
  void SetPuntAsString(const std::string& value);
  TFixed GetPuntAsFloat() const;
  void SetPuntAsFloat(TFixed value);
  std::string GetAfwezigheid() const;
  void SetAfwezigheid(const std::string& value);
  std::string GetOpmerking() const;
  void SetOpmerking(const std::string& value);
  std::string GetKlascode() const;
  int GetKlasNr() const;
  bool GetIsEmpty() const;

  void CreatePunt();
  // A point marked for deletion is updated again, a deleted one created again.
  // The state is the one before the write: marking dirty already changed it.
  void RevivePunt(TPerObjectState stateBefore);
  void CheckEmptyPunt();
  void ClearPuntValue();

private:
  void touch();
  // A text of the point: a filled one creates or revives the point, an empty one may empty it.
  void setText(void (TBasePunt::*set)(const std::string&), const std::string& value);

  void keepCopy(TStoredCopy::TOrigin origin);
  // Takes a point made here that the store does not hold out of every list.
  void dropCreated();

  TBasePunt* punt_ = nullptr;
  std::unique_ptr<TStoredCopy> copy_;
  bool touched_ = false;
  bool awaitsRestoreSave_ = false;
};

// Sum, average and median of the values entered in a list of rows; it
// observes every row and recalculates on each edit.
class TDisplayPuntenIngaveGemiddelde : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayPuntenIngaveGemiddelde, TBaseObject)

public:
  TDisplayPuntenIngaveGemiddelde() = default;

  const TBaseObjectList* Punten() const { return punten_; }
  void SetPunten(const TBaseObjectList* punten);
  void Update(TtiObject* subject, TNotifyOperation operation) override;
  void Recalculate();
  // Whether the sum of the values still fits when the given rows get the
  // given values; a typed value that does not fit is refused.
  bool SomPastMet(const std::vector<std::pair<const TDisplayPuntenIngave*, TFixed>>& nieuw) const;

  TFixed Gemiddelde() const { return gemiddelde_; }
  TFixed Mediaan() const { return mediaan_; }
  TFixed Som() const { return som_; }

private:
  const TBaseObjectList* punten_ = nullptr;
  TFixed gemiddelde_;
  TFixed mediaan_;
  TFixed som_;
};

// Orders two values by their difference.
int ComparePuntValues(TFixed a, TFixed b);

}  // namespace notilo
