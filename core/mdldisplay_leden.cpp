/*
 * Builds the display objects that grids and trees bind to: views of class memberships, groups and
 * columns, and a selection tree of groups over subjects. Each membership view observes its
 * membership and that membership's pupil, and passes every notification on to its own observers so
 * a bound grid redraws. Member lists are filtered, sorted by a key picked from the configuration,
 * and wrapped in membership views inside one BeginUpdate/EndUpdate pair. A group's selection state
 * is worked out from its subjects on every read and never stored.
 */
#include <algorithm>

#include "base/exceptions.h"
#include "core/mdldisplay.h"

namespace notilo {

// ---- TDisplayLid

const TtiPropertyTable& TDisplayLid::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TDisplayLid>()
                                            .Text("LBID", &TDisplayLid::GetLBID)
                                            .Text("Van", &TDisplayLid::GetVan)
                                            .Text("Tot", &TDisplayLid::GetTot)
                                            .Text("Verbergen", &TDisplayLid::GetVerbergen)
                                            .Text("Tonen", &TDisplayLid::GetTonen)
                                            .Text("Voornaam", &TDisplayLid::GetVoornaam)
                                            .Text("Naam", &TDisplayLid::GetNaam)
                                            .Text("Geboortedatum", &TDisplayLid::GetGeboortedatum)
                                            .Text("Geslacht", &TDisplayLid::GetGeslacht)
                                            .Text("Klasnummer", &TDisplayLid::GetKlasnummer)
                                            .Text("KlasCode", &TDisplayLid::GetKlasCode)
                                            .Text("KlasID", &TDisplayLid::GetKlasID)
                                            .Text("SortKlasNummer", &TDisplayLid::GetSortKlasNummer)
                                            .Text("SortNaam", &TDisplayLid::GetSortNaam);
  return table;
}

// Goes through SetLid so that the membership and its pupil are observed from the moment the view
// exists.
TDisplayLid::TDisplayLid(TLid* lid) { SetLid(lid); }

// Detaches from both the membership and its pupil, so neither one notifies a view that is gone.
TDisplayLid::~TDisplayLid() { SetLid(nullptr); }

// At most one pupil is observed at a time. Passing the pupil already observed returns early, so
// the view is never attached twice to the same pupil.
void TDisplayLid::observeLeerling(TLeerling* leerling) {
  if (leerling == leerling_) return;
  if (leerling_) leerling_->DetachObserver(this);
  leerling_ = leerling;
  if (leerling_) leerling_->AttachObserver(this);
}

// Order matters here: the old membership and its pupil are detached before the pointer changes.
// The pupil of the new membership is then attached, and with no membership no pupil is observed.
void TDisplayLid::SetLid(TLid* lid) {
  if (lid == lid_) return;
  if (lid_) lid_->DetachObserver(this);
  observeLeerling(nullptr);
  lid_ = lid;
  if (lid_) {
    lid_->AttachObserver(this);
    observeLeerling(lid_->Leerling());
  }
}

bool TDisplayLid::HasLeerling() const { return lid_ && lid_->Leerling(); }

// On noFree only the pointer to the freed subject is cleared, with no detach call on an object
// that is going away. A freed membership also drops the pupil observation. Every notification is
// passed on, frees included.
void TDisplayLid::Update(TtiObject* subject, TNotifyOperation operation) {
  if (operation == noFree) {
    if (subject == lid_) {
      lid_ = nullptr;
      observeLeerling(nullptr);
    } else if (subject == leerling_) {
      leerling_ = nullptr;
    }
  } else if (lid_ && subject == lid_) {
    // The membership may have been moved to another pupil.
    observeLeerling(lid_->Leerling());
  }
  NotifyObservers();
}

// An ID of 0 or below gives empty text, as does a membership without a pupil.
std::string TDisplayLid::GetLBID() const {
  return HasLeerling() && lid_->LB_ID() > 0 ? std::to_string(lid_->LB_ID()) : std::string();
}
// Like every getter here, it gives empty text whenever the membership has no pupil, even for
// fields that belong to the membership itself.
std::string TDisplayLid::GetVan() const { return HasLeerling() ? DatumToStr(lid_->Van()) : std::string(); }
std::string TDisplayLid::GetTot() const { return HasLeerling() ? DatumToStr(lid_->Tot()) : std::string(); }
std::string TDisplayLid::GetVerbergen() const { return HasLeerling() ? BoolToJaNee(lid_->Verbergen()) : std::string(); }
std::string TDisplayLid::GetTonen() const { return HasLeerling() ? BoolToJaNee(lid_->Tonen()) : std::string(); }
std::string TDisplayLid::GetVoornaam() const { return HasLeerling() ? lid_->Leerling()->Voornaam() : std::string(); }
std::string TDisplayLid::GetNaam() const { return HasLeerling() ? lid_->Leerling()->Naam() : std::string(); }
std::string TDisplayLid::GetGeboortedatum() const {
  return HasLeerling() ? DatumToStr(lid_->Leerling()->Geboortedatum()) : std::string();
}
std::string TDisplayLid::GetGeslacht() const {
  return HasLeerling() ? GeslachtToStr(lid_->Leerling()->Geslacht()) : std::string();
}
std::string TDisplayLid::GetKlasnummer() const {
  return HasLeerling() ? IntToStrOrEmpty(lid_->KlasNummer()) : std::string();
}
std::string TDisplayLid::GetKlasCode() const { return HasLeerling() ? lid_->Klas() : std::string(); }
std::string TDisplayLid::GetKlasID() const {
  return HasLeerling() && lid_->KL_ID() > 0 ? std::to_string(lid_->KL_ID()) : std::string();
}
std::string TDisplayLid::GetSortKlasNummer() const { return HasLeerling() ? KlasNummerSortKey(*lid_) : std::string(); }
std::string TDisplayLid::GetSortNaam() const { return HasLeerling() ? NaamSortKey(*lid_->Leerling()) : std::string(); }

// ---- Member lists

TSortedLeden GetSortedLeden(const TLidList& leden, TLeerlingSort sort) {
  // Pairs each shown membership with its sort key. The size is reserved as an upper bound, because
  // hidden memberships are left out.
  TSortedLeden result;
  result.reserve(static_cast<size_t>(leden.Count()));
  for (int i = 0; i < leden.Count(); ++i) {
    TLid* lid = leden.GetItems(i);
    if (lid->Verbergen()) continue;
    std::string key;
    // With the number sort the key comes from the membership; otherwise it comes from the pupil's
    // name, and it stays empty when there is no pupil.
    if (sort == lsNummer) {
      key = KlasNummerSortKey(*lid);
    } else if (lid->Leerling()) {
      key = NaamSortKey(*lid->Leerling());
    }
    result.emplace_back(std::move(key), lid);
  }
  // A stable sort keeps equal keys in the order of leden. For example, two memberships without a
  // pupil both have an empty key and stay in their original order.
  std::stable_sort(result.begin(), result.end(),
                   [](const auto& a, const auto& b) { return DisplayTextLess(a.first, b.first); });
  return result;
}

int FillDisplayLeden(const TLidList& leden, TBaseObjectList& target) {
  // Without a global TNotilo the list is sorted by name.
  const TNotilo* notilo = GNotilo();
  const TLeerlingSort sort = notilo ? notilo->Configuratie()->LeerlingSort() : lsNaam;
  return FillDisplayLedenSorted(leden, target, sort);
}

int FillDisplayLedenSorted(const TLidList& leden, TBaseObjectList& target, TLeerlingSort sort) {
  const TSortedLeden sorted = GetSortedLeden(leden, sort);
  // The catch still ends the update when Clear or Add throws, and then rethrows. The target may
  // then be left partly filled.
  target.BeginUpdate();
  try {
    target.Clear();
    for (const auto& entry : sorted) target.Add(std::make_unique<TDisplayLid>(entry.second));
  } catch (...) {
    target.EndUpdate();
    throw;
  }
  target.EndUpdate();
  // The count is that of the memberships that are not hidden, not of leden.
  return static_cast<int>(sorted.size());
}

void DeleteDisplayLid(TBaseObjectList& list, const TLid& lid) {
  // Matches by OID, not by pointer, scanning from the end. Only the last view that matches is
  // removed.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const auto* view = dynamic_cast<const TDisplayLid*>(list.Items(i));
    if (view && view->Lid() && view->Lid()->OID() == lid.OID()) {
      list.Delete(i);
      return;
    }
  }
}

// The list takes ownership of the view. The returned pointer stays valid while the view is in the
// list. The view is appended at the end, not sorted in.
TDisplayLid* AddDisplayLid(TBaseObjectList& list, TLid* lid) {
  auto view = std::make_unique<TDisplayLid>(lid);
  TDisplayLid* result = view.get();
  list.Add(std::move(view));
  return result;
}

// ---- TDisplayGroep, TDisplayToets

const TtiPropertyTable& TDisplayGroep::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplayGroep>().Text("Omschrijving", &TDisplayGroep::GetOmschrijving);
  return table;
}

std::string TDisplayGroep::GetOmschrijving() const { return groep_ ? groep_->Omschrijving() : std::string(); }

const TtiPropertyTable& TDisplayToets::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TDisplayToets>()
                                            .Text("Groep", &TDisplayToets::GetGroep)
                                            .Text("Code", &TDisplayToets::GetCode)
                                            .Text("Omschrijving", &TDisplayToets::GetOmschrijving)
                                            .Text("Competenties", &TDisplayToets::GetCompetenties)
                                            .Text("Datum", &TDisplayToets::GetDatum)
                                            .Text("Maximum", &TDisplayToets::GetMaximum)
                                            .Text("Gewenst", &TDisplayToets::GetGewenst)
                                            .Text("Beoordeling", &TDisplayToets::GetBeoordeling)
                                            .Text("BeoordelingOmschrijving", &TDisplayToets::GetBeoordelingOmschrijving)
                                            .Text("Vak", &TDisplayToets::GetVak);
  return table;
}

std::string TDisplayToets::GetGroep() const {
  return toets_ && toets_->Groep() ? toets_->Groep()->Omschrijving() : std::string();
}
std::string TDisplayToets::GetCode() const { return toets_ ? toets_->Code() : std::string(); }
std::string TDisplayToets::GetOmschrijving() const { return toets_ ? toets_->Omschrijving() : std::string(); }

// For an entry column it gives its competencies, with each CR and LF turned into a space (so a CR
// LF pair becomes two spaces). For a calculated column it gives its formula. Any other column
// gives empty text.
std::string TDisplayToets::GetCompetenties() const {
  if (const auto* ingave = dynamic_cast<const TIngaveToets*>(toets_)) {
    std::string text = ingave->Competenties();
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return "Competenties: " + text;
  }
  if (const auto* bereken = dynamic_cast<const TBerekenToets*>(toets_)) return "Formule: " + bereken->Formule();
  return std::string();
}

std::string TDisplayToets::GetDatum() const { return toets_ ? DatumToStr(toets_->Datum()) : std::string(); }
std::string TDisplayToets::GetMaximum() const { return toets_ ? CurrToStrOrEmpty(toets_->Maximum()) : std::string(); }

// Only entry columns have a desired score; every other column gives empty text.
std::string TDisplayToets::GetGewenst() const {
  if (const auto* ingave = dynamic_cast<const TIngaveToets*>(toets_)) {
    return "Gewenste score: " + CurrToStrOrEmpty(ingave->Gewenst());
  }
  return std::string();
}

// Empty when there is no column or the column has no judgment type; the same holds for the
// description below.
std::string TDisplayToets::GetBeoordeling() const {
  return toets_ && toets_->TypeBeoordeling() ? toets_->TypeBeoordeling()->Code() : std::string();
}
std::string TDisplayToets::GetBeoordelingOmschrijving() const {
  return toets_ && toets_->TypeBeoordeling() ? toets_->TypeBeoordeling()->Omschrijving() : std::string();
}
std::string TDisplayToets::GetVak() const { return toets_ && toets_->Vak() ? toets_->Vak()->Naam() : std::string(); }

// ---- Selection tree

const TtiPropertyTable& TDisplaySelectVakGroep::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplaySelectVakGroep>()
          .Text("Omschrijving", &TDisplaySelectVakGroep::GetOmschrijving)
          .Boolean("Selected", &TDisplaySelectVakGroep::GetSelected, &TDisplaySelectVakGroep::SetSelected);
  return table;
}

TDisplaySelectVak* TDisplaySelectVakken::GetItems(int index) const { return ItemAs<TDisplaySelectVak>(index); }
TDisplaySelectGroep* TDisplaySelectGroepen::GetItems(int index) const { return ItemAs<TDisplaySelectGroep>(index); }

TDisplaySelectGroep::TDisplaySelectGroep(TGroep* groep) : groep_(groep) {}

std::string TDisplaySelectGroep::GetOmschrijving() const {
  return groep_ ? groep_->Omschrijving() : std::string("(geen groep)");
}

// Sets every subject, including those that cannot be selected, and each one notifies on its own.
// The group notifies once, and only if at least one subject changed.
void TDisplaySelectGroep::SetSelected(bool value) {
  bool changed = false;
  for (int i = 0; i < vakken_.Count(); ++i) {
    TDisplaySelectVak* vak = vakken_.GetItems(i);
    if (vak->GetSelected() != value) {
      vak->SetSelected(value);
      changed = true;
    }
  }
  if (changed) NotifyObservers();
}

// Subjects that cannot be selected are ignored. A group with no selectable subjects, or with no
// subjects at all, therefore reads as selected.
bool TDisplaySelectGroep::GetSelected() const {
  for (int i = 0; i < vakken_.Count(); ++i) {
    const TDisplaySelectVak* vak = vakken_.GetItems(i);
    if (vak->CanSelect() && !vak->GetSelected()) return false;
  }
  return true;
}

// True when at least one subject is selected and at least one selectable subject is not. For
// example, with one selected, one open and one unselectable subject, the result is true.
bool TDisplaySelectGroep::IsPartiallySelected() const {
  bool anySelected = false;
  bool anyOpen = false;
  for (int i = 0; i < vakken_.Count(); ++i) {
    const TDisplaySelectVak* vak = vakken_.GetItems(i);
    if (vak->GetSelected()) anySelected = true;
    else if (vak->CanSelect()) anyOpen = true;
  }
  return anySelected && anyOpen;
}

// A group can be selected as soon as any one of its subjects can.
bool TDisplaySelectGroep::CanSelect() const {
  for (int i = 0; i < vakken_.Count(); ++i) {
    if (vakken_.GetItems(i)->CanSelect()) return true;
  }
  return false;
}

std::string TDisplaySelectVak::GetOmschrijving() const { return vak_ ? vak_->Naam() : std::string("(geen vak)"); }

// Notifies only on a real change, so setting a whole group does not fire for subjects that already
// had the value.
void TDisplaySelectVak::SetSelected(bool value) {
  if (value == selected_) return;
  selected_ = value;
  NotifyObservers();
}

TGroep* TDisplaySelectVak::GetGroep() const { return vak_ ? vak_->Groep() : nullptr; }

// Always throws: a subject's group follows from the subject it is assigned to.
void TDisplaySelectVak::SetGroep(TGroep*) { throw Exception("Groep kan alleen gezet worden via toekenning vak"); }

}  // namespace notilo
