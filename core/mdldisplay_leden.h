#pragma once
// Views of memberships, groups and tests, the sorted member lists and the
// group-and-subject selection tree of the copy-column dialog.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/baseopf.h"
#include "core/mdlnotilo.h"

namespace notilo {

// The view of one membership and its pupil; it follows changes of both.
class TDisplayLid : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayLid, TBaseObject)

public:
  explicit TDisplayLid(TLid* lid = nullptr);
  ~TDisplayLid() override;

  TLid* Lid() const { return lid_; }
  void SetLid(TLid* lid);
  bool HasLeerling() const;
  void Update(TtiObject* subject, TNotifyOperation operation) override;

  std::string GetLBID() const;
  std::string GetVan() const;
  std::string GetTot() const;
  std::string GetVerbergen() const;
  std::string GetTonen() const;
  std::string GetVoornaam() const;
  std::string GetNaam() const;
  std::string GetGeboortedatum() const;
  std::string GetGeslacht() const;
  std::string GetKlasnummer() const;
  std::string GetKlasCode() const;
  std::string GetKlasID() const;
  std::string GetSortKlasNummer() const;
  std::string GetSortNaam() const;

private:
  void observeLeerling(TLeerling* leerling);

  TLid* lid_ = nullptr;
  TLeerling* leerling_ = nullptr;
};

// (key, membership) in ascending key order.
using TSortedLeden = std::vector<std::pair<std::string, TLid*>>;

// Every membership of the list that is not hidden, sorted by the key of the
// pupil-sort mode (lsNaam: name; lsNummer: class and class number).
TSortedLeden GetSortedLeden(const TLidList& leden, TLeerlingSort sort);
// With the current gradebook's pupil order (by name without a gradebook).
int FillDisplayLeden(const TLidList& leden, TBaseObjectList& target);
// Replaces the target's views by one per sorted membership, with one notification.
int FillDisplayLedenSorted(const TLidList& leden, TBaseObjectList& target, TLeerlingSort sort);
// Removes the last view of a membership with the same OID.
void DeleteDisplayLid(TBaseObjectList& list, const TLid& lid);
TDisplayLid* AddDisplayLid(TBaseObjectList& list, TLid* lid);

// The header record of the group report.
class TDisplayGroep : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayGroep, TBaseObject)

public:
  explicit TDisplayGroep(TGroep* groep = nullptr) : groep_(groep) {}
  TGroep* Groep() const { return groep_; }
  std::string GetOmschrijving() const;

private:
  TGroep* groep_;
};

// The header record of the single-test report and an entry of the test picker.
class TDisplayToets : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayToets, TBaseObject)

public:
  explicit TDisplayToets(TBaseToets* toets = nullptr) : toets_(toets) {}
  TBaseToets* Toets() const { return toets_; }

  std::string GetGroep() const;
  std::string GetCode() const;
  std::string GetOmschrijving() const;
  std::string GetCompetenties() const;
  std::string GetDatum() const;
  std::string GetMaximum() const;
  std::string GetGewenst() const;
  std::string GetBeoordeling() const;
  std::string GetBeoordelingOmschrijving() const;
  std::string GetVak() const;

private:
  TBaseToets* toets_;
};

// A node of the group-and-subject selection tree.
class TDisplaySelectVakGroep : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplaySelectVakGroep, TBaseObject)

public:
  virtual std::string GetOmschrijving() const = 0;
  virtual void SetSelected(bool value) = 0;
  virtual bool GetSelected() const = 0;
  virtual TGroep* GetGroep() const = 0;
  virtual void SetGroep(TGroep* groep) = 0;
  virtual bool CanSelect() const = 0;
};

class TDisplaySelectVak;

// A list of tree nodes; it owns them unless made otherwise.
class TDisplaySelectVakGroepen : public TBaseObjectList {
  NOTILO_TI_CLASS(TDisplaySelectVakGroepen, TBaseObjectList)

public:
  explicit TDisplaySelectVakGroepen(bool ownsObjects = true) : TBaseObjectList(nullptr, ownsObjects) {}
};

class TDisplaySelectVakken : public TDisplaySelectVakGroepen {
  NOTILO_TI_CLASS(TDisplaySelectVakken, TDisplaySelectVakGroepen)

public:
  using TDisplaySelectVakGroepen::TDisplaySelectVakGroepen;
  TDisplaySelectVak* GetItems(int index) const;
};

// A group node; its subject nodes belong to whoever made them.
class TDisplaySelectGroep : public TDisplaySelectVakGroep {
  NOTILO_TI_CLASS(TDisplaySelectGroep, TDisplaySelectVakGroep)

public:
  explicit TDisplaySelectGroep(TGroep* groep = nullptr);

  TDisplaySelectVakken& Vakken() { return vakken_; }
  const TDisplaySelectVakken& Vakken() const { return vakken_; }

  std::string GetOmschrijving() const override;
  void SetSelected(bool value) override;
  bool GetSelected() const override;
  bool IsPartiallySelected() const;
  bool CanSelect() const override;
  TGroep* GetGroep() const override { return groep_; }
  void SetGroep(TGroep* groep) override { groep_ = groep; }

private:
  TGroep* groep_;
  TDisplaySelectVakken vakken_{false};
};

// A subject node; Blocked keeps the subject from being chosen.
class TDisplaySelectVak : public TDisplaySelectVakGroep {
  NOTILO_TI_CLASS(TDisplaySelectVak, TDisplaySelectVakGroep)

public:
  explicit TDisplaySelectVak(TVak* vak = nullptr) : vak_(vak) {}

  TVak* Vak() const { return vak_; }
  void SetVak(TVak* vak) { vak_ = vak; }
  bool Blocked = false;

  std::string GetOmschrijving() const override;
  void SetSelected(bool value) override;
  bool GetSelected() const override { return selected_; }
  TGroep* GetGroep() const override;
  // A subject node takes its group from its subject: always refused.
  void SetGroep(TGroep* groep) override;
  bool CanSelect() const override { return !Blocked; }

private:
  TVak* vak_;
  bool selected_ = false;
};

// The tree's top level: group nodes.
class TDisplaySelectGroepen : public TDisplaySelectVakGroepen {
  NOTILO_TI_CLASS(TDisplaySelectGroepen, TDisplaySelectVakGroepen)

public:
  using TDisplaySelectVakGroepen::TDisplaySelectVakGroepen;
  TDisplaySelectGroep* GetItems(int index) const;
};

}  // namespace notilo
