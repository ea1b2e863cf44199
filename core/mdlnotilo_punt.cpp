// Points, their value objects and the point lists.
#include <cstdio>

#include <algorithm>
#include <iterator>

#include "base/format.h"
#include "base/regional.h"
#include "base/textutil.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_internal.h"

namespace notilo {

using namespace detail_model;

namespace {

// Counter of point keys, raised whenever a point's pupil or test changes, a point joins or leaves
// a list, or crosses into or out of a deleted state; it starts at 1 and only ever grows.
uint64_t gPuntKeyGeneration = 1;

// A point without a pupil is found by no formula: its change is only numbered.
void CountPuntChange(TLeerling* leerling) {
  // With a pupil the change is counted on that pupil's point count; otherwise only the shared
  // recorded count moves.
  if (leerling != nullptr)
    leerling->CountPuntChange();
  else
    CountRecordedChange();
}

}  // namespace

uint64_t PuntKeyGeneration() { return gPuntKeyGeneration; }

// Used where no single pupil is affected, such as clearing a whole list, so the shared change
// count moves instead of a pupil's.
void BumpPuntKeyGeneration() {
  ++gPuntKeyGeneration;
  CountChange();
}

// A null pupil counts a recorded change rather than a pupil's, through CountPuntChange.
void BumpPuntKeyGeneration(TLeerling* leerling) {
  ++gPuntKeyGeneration;
  CountPuntChange(leerling);
}

// ---------------------------------------------------------------- value objects

const TtiPropertyTable& TPuntValue::ClassProperties() {
  // Built once on first call; both setters go through the virtual SetAsString and SetAsFloat, so a
  // subclass's own setter is the one that runs.
  static const TtiPropertyTable table =
      tiProperties<TPuntValue>()
          .Text("AsString", &TPuntValue::GetAsString, [](TPuntValue& v, const std::string& s) { v.SetAsString(s); })
          .Fixed("AsFloat", &TPuntValue::GetAsFloat, [](TPuntValue& v, TFixed f) { v.SetAsFloat(f); });
  return table;
}

// adoptedBy_ is only trusted while the point is still the owner; after the owner changes, the cast
// answers, and gives null for an owner that is not a point.
TBasePunt* TPuntValue::GetPunt() const {
  // The point that adopted the value is known without a cast while it owns it.
  if (Owner() != nullptr && Owner() == adoptedBy_) return adoptedBy_;
  return dynamic_cast<TBasePunt*>(Owner());
}

// Numbers follow the owning point's test formatting; a value without a point falls back to
// FormatPunt.
std::string TPuntValue::FormatNumber(TFixed value) const {
  if (TBasePunt* punt = GetPunt()) return punt->FormatValue(value);
  return FormatPunt(value);
}

// This base version only converts text values, by parsing them; a numerical or unknown type
// reaching it raises the abstract error.
TFixed TPuntValue::GetAsFloat() const {
  switch (GetValueType()) {
    case vtCharacter: {
      const std::string text = GetAsString();
      TFixed value;
      // The text must use the regional decimal separator; on failure EConvertError quotes the
      // offending text.
      if (!TFixed::TryParse(text, value, RegionalSettings().DecimalSeparator))
        throw EConvertError(Format("\"%s\" is an invalid float", text.c_str()));
      return value;
    }
    case vtSymbol: RaiseNotiloError("Kan symbool niet als numerische waarde weergeven");
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

std::string TPuntValue::GetAsString() const {
  switch (GetValueType()) {
    // The number is read through the virtual GetAsFloat and formatted for the point's test; a
    // symbol shows only a fixed placeholder.
    case vtNumerical: return FormatNumber(GetAsFloat());
    case vtSymbol: return "(symbool)";
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

TtiObject* TPuntValue::GetAsSymbol() const {
  switch (GetValueType()) {
    // Every value type raises here; only a type that overrides this can give a symbol.
    case vtNumerical: RaiseNotiloError("Kan numerische waarde niet als symbool weergeven");
    case vtCharacter: RaiseNotiloError("Kan tekst waarde niet als symbool weergeven");
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

void TPuntValue::SetAsFloat(TFixed value) {
  switch (GetValueType()) {
    // A text value stores the number as formatted text, so what is kept is the test's formatting
    // of it, not the exact number.
    case vtCharacter: SetAsString(FormatNumber(value)); return;
    case vtSymbol: RaiseNotiloError("Kan numerische waarde niet als symbool opslaan");
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

void TPuntValue::SetAsString(const std::string& text) {
  switch (GetValueType()) {
    case vtNumerical: {
      TFixed value;
      // A numerical value parses the text, then stores through SetAsFloat, so the numeric
      // subclass's setter records it and signals the change.
      if (!TFixed::TryParse(text, value, RegionalSettings().DecimalSeparator))
        throw EConvertError(Format("\"%s\" is an invalid float", text.c_str()));
      SetAsFloat(value);
      return;
    }
    case vtSymbol: RaiseNotiloError("Kan tekst waarde niet als symbool opslaan");
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

void TPuntValue::SetAsSymbol(TtiObject*) {
  switch (GetValueType()) {
    case vtNumerical: RaiseNotiloError("Kan symbool niet als numerische waarde opslaan");
    case vtCharacter: RaiseNotiloError("Kan symbool niet als tekst opslaan");
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

void TPuntValue::CountOwnChange() {
  // Counted on the owning point's pupil; a value without a point counts a general change.
  if (TBasePunt* punt = GetPunt())
    CountPuntChange(punt->Leerling());
  else
    CountChange();
}

void TPuntValue::ValueChanged() {
  // Marks the value dirty, then lets the owning point react through its own Changed.
  MarkDirty();
  if (TBasePunt* punt = GetPunt()) punt->Changed();
}

void TPuntValue::StoreFrom(const TPuntValue& other) {
  // Copies through the setter that matches the source's type, so mixed types convert or raise: a
  // numerical source into a text value formats the number as text.
  switch (other.GetValueType()) {
    case vtNumerical: SetAsFloat(other.GetAsFloat()); break;
    case vtCharacter: SetAsString(other.GetAsString()); break;
    case vtSymbol: SetAsSymbol(other.GetAsSymbol()); break;
    default: RaiseNotiloError("Interne fout: Abstract error");
  }
}

void TFloatPuntValue::SetAsFloat(TFixed value) {
  // Stores the number and signals the change to the owning point.
  value_ = value;
  ValueChanged();
}

std::unique_ptr<TPuntValue> TFloatPuntValue::Clone() const {
  // Only the stored value is copied: the copy has no owner until a point adopts it.
  auto copy = std::make_unique<TFloatPuntValue>();
  copy->value_ = value_;
  return copy;
}

bool TFloatPuntValue::IsValid(TtiObjectErrors& errors) const {
  TBasePunt* punt = GetPunt();
  // Only points whose test is entered by hand are checked; computed points and values without a
  // point or test always pass here.
  if (punt == nullptr || punt->Toets() == nullptr || punt->Toets()->GetPuntBron() != pbIngegeven) return true;
  if (value_ < TFixed()) errors.AddError("Value", "Punt moet positief zijn");
  auto* toets = dynamic_cast<TIngaveToets*>(punt->Toets());
  // An upper bound applies only when the test has a positive maximum.
  if (toets != nullptr && toets->Maximum() > TFixed() && value_ > toets->Maximum()) {
    // With a maximum of 10 the message reads "10.00", and each dot is then replaced by the
    // regional separator.
    std::string text = Format("Punt moet kleiner of gelijk aan %5.2f", toets->Maximum().ToDouble());
    for (char& c : text)
      if (c == '.') c = RegionalSettings().DecimalSeparator;
    errors.AddError("Value", text);
  }
  // The list is not cleared here, so errors the point already added also make this false.
  return errors.Count() == 0;
}

void TStringPuntValue::SetAsString(const std::string& text) {
  value_ = text;
  ValueChanged();
}

std::unique_ptr<TPuntValue> TStringPuntValue::Clone() const {
  auto copy = std::make_unique<TStringPuntValue>();
  copy->value_ = value_;
  return copy;
}

bool TStringPuntValue::IsValid(TtiObjectErrors& errors) const {
  // A text value is at most 5 characters.
  CheckMaxLength(value_, "Value", errors, 5);
  return errors.Count() == 0;
}

void TSymbolPuntValue::SetAsSymbol(TtiObject* symbol) {
  symbol_ = symbol;
  ValueChanged();
}

std::unique_ptr<TPuntValue> TSymbolPuntValue::Clone() const {
  auto copy = std::make_unique<TSymbolPuntValue>();
  copy->symbol_ = symbol_;
  return copy;
}

bool TSymbolPuntValue::IsValid(TtiObjectErrors& errors) const {
  // A symbol value is invalid until a symbol is assigned.
  if (symbol_ == nullptr) errors.AddError("Value", "Geen symbool toegekend");
  return errors.Count() == 0;
}

// ---------------------------------------------------------------- points

const TtiPropertyTable& TBasePunt::ClassProperties() {
  using C = TBasePunt;
  // The lengths match GetFieldBounds and IsValid; ValueType and PuntBron are read only and come
  // from the test, so reading them without a test raises.
  static const TtiPropertyTable table =
      tiProperties<C>()
          .Text("AfwezigheidsCode", &C::AfwezigheidsCode, &C::SetAfwezigheidsCode, 10)
          .Text("Commentaar", &C::Commentaar, &C::SetCommentaar, 255)
          .Enumeration("ValueType", {"vtUnknown", "vtNumerical", "vtCharacter", "vtSymbol"}, &C::GetValueType)
          .Enumeration("PuntBron", {"pbOnbekend", "pbIngegeven", "pbBerekend"}, &C::GetPuntBron);
  return table;
}

TPuntReferrers::~TPuntReferrers() {
  // The list is emptied before any point hears of it, so whatever a point does while forgetting
  // never walks the vector being iterated.
  std::vector<TBasePunt*> punten;
  punten.swap(punten_);
  // Each point drops only its link for this role, pupil or test, through Rekey.
  for (TBasePunt* punt : punten) punt->Forget(role_);
}

void TPuntReferrers::Insert(TBasePunt* punt) {
  // Each point records its index per role, so erasing needs no search.
  punt->referrerPlaces_[role_] = punten_.size();
  punten_.push_back(punt);
}

void TPuntReferrers::Erase(TBasePunt* punt) {
  // The last point takes the place of the one that goes.
  const size_t place = punt->referrerPlaces_[role_];
  // With A, B, C and A erased, C moves to place 0, records 0, and the list becomes C, B; erasing
  // the last point just overwrites itself. The point must be in this list.
  TBasePunt* last = punten_.back();
  punten_[place] = last;
  last->referrerPlaces_[role_] = place;
  punten_.pop_back();
}

TBasePunt::~TBasePunt() {
  // The owning list has let go already; every list that only refers to the point does so now.
  while (!heldBy_.empty()) heldBy_.back().list->Forget(this);
  if (leerling_ != nullptr) leerling_->puntReferrers_.Erase(this);
  if (toets_ != nullptr) toets_->puntReferrers_.Erase(this);
  // Counted on the pupil the point had, since its key disappears from every lookup.
  BumpPuntKeyGeneration(leerling_);
}

void TBasePunt::CountOwnChange() { CountPuntChange(leerling_); }

void TBasePunt::CountStateChange(TPerObjectState from, TPerObjectState to) {
  // Lookups pass over deleted points: a point marked for deletion and typed
  // again or restored is found again, also by a formula that missed it.
  const auto deleted = [](TPerObjectState state) { return state == posDelete || state == posDeleted; };
  // Crossing between deleted and not deleted changes which points lookups find, so the key
  // generation moves; any other state change is an ordinary change.
  if (deleted(from) != deleted(to))
    BumpPuntKeyGeneration(leerling_);
  else
    CountOwnChange();
}

void TBasePunt::Rekey(TLeerling* leerling, TBaseToets* toets) {
  // The index is keyed on pupil and test, so the point must be unfiled under its old key before
  // the fields change and filed again under the new one afterwards.
  for (const THolding& held : heldBy_) held.list->Unfile(this);
  TLeerling* const was = leerling_;
  leerling_ = leerling;
  toets_ = toets;
  for (const THolding& held : heldBy_) held.list->File(this);
  if (was != nullptr && leerling == nullptr) {
    // A value this point kept was its former pupil's: no pupil's count would tell.
    BumpPuntKeyGeneration();
    return;
  }
  // Both the new pupil and a different former pupil are counted, so formulas of either pupil see
  // the change.
  BumpPuntKeyGeneration(leerling);
  if (was != nullptr && was != leerling) was->CountPuntChange();
}

void TBasePunt::Relink(TLeerling* leerling, TBaseToets* toets) {
  // Referrer lists are only touched for the side that actually changes; Rekey always runs so the
  // key generation moves.
  if (leerling != leerling_) {
    if (leerling_ != nullptr) leerling_->puntReferrers_.Erase(this);
    if (leerling != nullptr) leerling->puntReferrers_.Insert(this);
  }
  if (toets != toets_) {
    if (toets_ != nullptr) toets_->puntReferrers_.Erase(this);
    if (toets != nullptr) toets->puntReferrers_.Insert(this);
  }
  Rekey(leerling, toets);
}

void TBasePunt::Forget(TPuntReferrers::TRole role) {
  // Called when a pupil's or test's referrer list goes away; only that side is cleared and the
  // other is kept.
  if (role == TPuntReferrers::prLeerling)
    Rekey(nullptr, toets_);
  else
    Rekey(leerling_, nullptr);
}

TValueType TBasePunt::GetValueType() const {
  // Type and source belong to the test; a point without a test raises.
  if (toets_ == nullptr) RaiseNotiloError("Kan het type van het punt niet bepalen zonder toets");
  return toets_->GetValueType();
}

TPuntBron TBasePunt::GetPuntBron() const {
  if (toets_ == nullptr) RaiseNotiloError("Kan de bron van het punt niet bepalen zonder toets");
  return toets_->GetPuntBron();
}

void TBasePunt::SetLeerling(TLeerling* leerling) {
  // Setting the same pupil is a no-op and marks nothing dirty.
  if (leerling == leerling_) return;
  Relink(leerling, toets_);
  MarkDirty();
}

void TBasePunt::SetToets(TBaseToets* toets) {
  if (toets == toets_) return;
  Relink(leerling_, toets);
  MarkDirty();
}

void TBasePunt::SetToetsPlain(TBaseToets* toets) {
  // Same as SetToets without marking the point dirty, for a point being set up before it enters a
  // list.
  if (toets == toets_) return;
  Relink(leerling_, toets);
}

void TBasePunt::AdoptValue() {
  if (!value_) return;
  // Setting adoptedBy_ lets GetPunt find the point without a cast.
  if (value_->Owner() != this) value_->SetOwner(this);
  value_->adoptedBy_ = this;
}

TPuntValue* TBasePunt::GetValue() {
  // The value object is made on first request, typed by the test's value type.
  if (value_) return value_.get();
  if (toets_ == nullptr) RaiseNotiloError("Kan de waarde van het punt niet bepalen zonder toets");
  switch (toets_->GetValueType()) {
    case vtNumerical: value_ = std::make_unique<TFloatPuntValue>(); break;
    case vtCharacter: value_ = std::make_unique<TStringPuntValue>(); break;
    case vtSymbol: value_ = std::make_unique<TSymbolPuntValue>(); break;
    default: RaiseNotiloError("Kan geen punt maken voor een onbekende puntsoort");
  }
  AdoptValue();
  // The point is no longer empty, though nothing marks it yet.
  CountOwnChange();
  return value_.get();
}

// A point is empty only while it has no value object; a calculated point overrides this.
bool TBasePunt::IsEmpty() { return value_ == nullptr; }

void TBasePunt::ClearValue() {
  // Only clearing a value that exists marks the point dirty.
  if (!value_) return;
  value_.reset();
  MarkDirty();
}

std::string TBasePunt::FormatValue(TFixed value) const {
  return toets_ != nullptr ? toets_->FormatValue(value) : FormatPunt(value);
}

int TBasePunt::GetFieldBounds(const std::string& fieldName) const {
  // These bounds match the property table; any other field has bound 0.
  if (SameText(fieldName, "Commentaar")) return 255;
  if (SameText(fieldName, "AfwezigheidsCode")) return 10;
  return 0;
}

void TBasePunt::SetDeleted(bool value) {
  // Clearing the flag is ignored: a deleted point is brought back through its object state, not
  // here.
  if (!value || IsDeletedState(*this)) return;
  // A point the server never stored needs no delete request.
  SetObjectState(NeverStored() ? posDeleted : posDelete);
}

// TBerekenPunt overrides this so its memento also carries TochIngegeven.
std::unique_ptr<TBasePuntMemento> TBasePunt::MementoClass() const { return std::make_unique<TBasePuntMemento>(); }

void TBasePunt::SaveToMemento(TBasePuntMemento& memento) const {
  memento.AfwezigheidsCode = afwezigheidsCode_;
  memento.Commentaar = commentaar_;
  // The memento keeps its own clone, so later edits to the point leave it unchanged.
  memento.Value = value_ ? value_->Clone() : nullptr;
}

std::unique_ptr<TBasePuntMemento> TBasePunt::CreatePuntMemento() const {
  std::unique_ptr<TBasePuntMemento> memento = MementoClass();
  SaveToMemento(*memento);
  return memento;
}

void TBasePunt::RestorePuntMemento(const TBasePuntMemento& memento) {
  afwezigheidsCode_ = memento.AfwezigheidsCode;
  commentaar_ = memento.Commentaar;
  if (memento.Value) {
    // A value of the same type is reused and filled through StoreFrom, keeping its owner; a
    // different type is dropped and replaced by an adopted clone.
    if (value_ && value_->GetValueType() != memento.Value->GetValueType()) value_.reset();
    if (!value_) {
      value_ = memento.Value->Clone();
      AdoptValue();
    } else {
      value_->StoreFrom(*memento.Value);
    }
  } else {
    ClearValue();
  }
  // Always marks dirty, even when nothing differed.
  MarkDirty();
}

bool TBasePunt::IsValid(TtiObjectErrors& errors) const {
  // Errors are cleared first, then the point's fields and finally its value are checked.
  errors.Clear();
  CheckAssigned(leerling_, "Leerling", errors);
  CheckAssigned(toets_, "Toets", errors);
  CheckMaxLength(afwezigheidsCode_, "AfwezigheidsCode", errors, 10);
  CheckMaxLength(commentaar_, "Commentaar", errors, 255);
  // IsEmpty is virtual and not const; on a calculated point it may run the calculation before the
  // value is checked.
  if (!const_cast<TBasePunt*>(this)->IsEmpty() && value_) value_->IsValid(errors);
  return errors.Count() == 0;
}

void TBasePunt::Save(const std::string& connection, const std::string& layer) {
  // The save runs remotely when RunRemote handles it; otherwise the inherited save runs.
  if (!RunRemote("SavePunt", connection, layer)) inherited::Save(connection, layer);
}

const TtiPropertyTable& TBerekenPunt::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TBerekenPunt>().Boolean("TochIngegeven", &TBerekenPunt::TochIngegeven, &TBerekenPunt::SetTochIngegeven);
  return table;
}

void TBerekenPunt::SetTochIngegeven(bool value) {
  if (value == tochIngegeven_) return;
  tochIngegeven_ = value;
  // Turning on entry by hand without a value gives an empty numeric value to type into; turning it
  // off keeps the value until the next GetValue recalculates it.
  if (value && !value_) {
    value_ = std::make_unique<TFloatPuntValue>();
    AdoptValue();
  }
  MarkDirty();
}

void TBerekenPunt::Recalculate() {
  // Without a test the calculated value is dropped; otherwise the zeroed stamp forces Calculate to
  // run.
  if (Toets() == nullptr) {
    value_.reset();
    return;
  }
  calculatedAt_ = 0;
  Calculate();
}

bool TBerekenPunt::KeptValueHolds() const {
  // A formula reads the maxima and the points of its own pupil only.
  return calculatedAt_ != 0 && calculatedAt_ >= SharedChangeCount() &&
         (Leerling() == nullptr || calculatedAt_ >= Leerling()->PuntenChangedAt());
}

void TBerekenPunt::Calculate() {
  if (KeptValueHolds()) return;
  // Zeroed first, so a calculation that throws, or that is re-entered, leaves nothing stamped as
  // current.
  calculatedAt_ = 0;
  const uint64_t cycles = CalculationCyclesMet();
  // Without a value the calculation leaves no value object.
  Toets()->CalculatePunt(value_, Leerling());
  AdoptValue();
  // Numbered after the calculation: finding its sources may make missing calculated points.
  if (CalculationCyclesMet() == cycles) calculatedAt_ = ChangeCount();
}

TPuntValue* TBerekenPunt::GetValue() {
  // A value typed by hand is returned as is, possibly null, with no calculation.
  if (tochIngegeven_) return value_.get();
  if (Toets() == nullptr)
    value_.reset();
  else
    Calculate();
  return value_.get();
}

bool TBerekenPunt::IsEmpty() {
  // Mirrors GetValue: a calculated point is empty only if calculating leaves no value.
  if (tochIngegeven_) return value_ == nullptr;
  if (Toets() == nullptr) return value_ == nullptr;
  Calculate();
  return value_ == nullptr;
}

std::unique_ptr<TBasePuntMemento> TBerekenPunt::MementoClass() const { return std::make_unique<TBerekenPuntMemento>(); }

void TBerekenPunt::SaveToMemento(TBasePuntMemento& memento) const {
  TBasePunt::SaveToMemento(memento);
  // Relies on the memento having been made by MementoClass.
  static_cast<TBerekenPuntMemento&>(memento).TochIngegeven = tochIngegeven_;
}

void TBerekenPunt::RestorePuntMemento(const TBasePuntMemento& memento) {
  // A plain base memento leaves TochIngegeven as it is.
  if (auto* m = dynamic_cast<const TBerekenPuntMemento*>(&memento)) tochIngegeven_ = m->TochIngegeven;
  TBasePunt::RestorePuntMemento(memento);
}

// ---------------------------------------------------------------- point lists

TBasePunt* TBasePuntList::GetItems(int i) const { return ItemAs<TBasePunt>(i); }

std::unique_ptr<TBasePunt> TBasePuntList::MakePunt(const TBaseToets* toets) {
  if (toets == nullptr) RaiseNotiloError("Kan geen punt aanmaken zonder toets");
  // The point class follows the test's source: entered or calculated; any other source, or no
  // test, raises.
  switch (toets->GetPuntBron()) {
    case pbIngegeven: return std::make_unique<TIngavePunt>();
    case pbBerekend: return std::make_unique<TBerekenPunt>();
    default: RaiseNotiloError("Kan geen punt aanmaken voor onbekend brontype");
  }
}

TBasePunt* TBasePuntList::TakePunt(std::unique_ptr<TBasePunt> punt) {
  TBasePunt* raw = punt.get();
  // Adding goes through this list's Add, so the point is held and indexed before the owner is set
  // and observers are told.
  Add(std::unique_ptr<TtiObject>(std::move(punt)));
  if (OwnsObjects() && Owner() != nullptr) raw->SetOwner(Owner());
  NotifyObservers();
  return raw;
}

TBasePunt* TBasePuntList::AddPunt(TBaseToets* toets, bool createNew) {
  std::unique_ptr<TBasePunt> punt = MakePunt(toets);
  // InitNew runs before the test is set; SetToetsPlain keeps the new point from being marked dirty
  // by it.
  if (createNew) punt->InitNew();
  punt->SetToetsPlain(toets);
  return TakePunt(std::move(punt));
}

TBasePunt* TBasePuntList::AddReadPunt(TBaseToets* toets, TLeerling* leerling, int64_t id) {
  std::unique_ptr<TBasePunt> punt = MakePunt(toets);
  // A point read from storage gets its stored id, the posCreate state and links to its pupil and
  // test.
  punt->OID().SetAsInt64(id);
  punt->SetObjectState(posCreate);
  punt->Relink(leerling, toets);
  return TakePunt(std::move(punt));
}

void TBasePuntList::EnsureIndex() {
  // The index is built on the first lookup; until then File and Unfile do nothing.
  if (indexed_) return;
  indexed_ = true;
  for (TtiObject* item : *this) File(static_cast<TBasePunt*>(item));
}

void TBasePuntList::File(TBasePunt* punt) {
  if (indexed_) index_[TKey{punt->Leerling(), punt->Toets()}].push_back(punt);
}

void TBasePuntList::Unfile(TBasePunt* punt) {
  if (!indexed_) return;
  // Only the last filing of the point under its key goes, and an emptied key is dropped.
  const auto it = index_.find(TKey{punt->Leerling(), punt->Toets()});
  if (it == index_.end()) return;
  // The last filing goes: a list that holds a point twice files it twice.
  const auto found = std::find(it->second.rbegin(), it->second.rend(), punt);
  if (found != it->second.rend()) it->second.erase(std::next(found).base());
  if (it->second.empty()) index_.erase(it);
}

void TBasePuntList::Hold(TBasePunt* punt) {
  // Most points have two places: the gradebook's list and their group's.
  if (punt->heldBy_.empty()) punt->heldBy_.reserve(2);
  // Every holding gets a new, rising number, which PositionOf searches on.
  punt->heldBy_.push_back({this, ++nextSeq_});
  File(punt);
}

void TBasePuntList::Release(TBasePunt* punt, int occurrence) {
  auto& held = punt->heldBy_;
  for (auto place = held.begin(); place != held.end(); ++place) {
    // occurrence counts this list's holdings from 0: occurrence 1 skips the first and removes the
    // second.
    if (place->list != this || occurrence-- > 0) continue;
    held.erase(place);
    Unfile(punt);
    return;
  }
}

void TBasePuntList::ReleaseAll() {
  // Only this list's holdings are dropped; the index goes too and is rebuilt on the next lookup.
  for (TtiObject* item : *this)
    std::erase_if(static_cast<TBasePunt*>(item)->heldBy_,
                  [this](const TBasePunt::THolding& place) { return place.list == this; });
  index_.clear();
  indexed_ = false;
}

int TBasePuntList::OccurrenceAt(int index) const {
  const auto* punt = static_cast<const TBasePunt*>(Items(index));
  const auto places = std::count_if(punt->heldBy_.begin(), punt->heldBy_.end(),
                                    [this](const TBasePunt::THolding& place) { return place.list == this; });
  // A point held here at 1 and 4 gives occurrence 1 for index 4; a point held once always gives 0.
  if (places <= 1) return 0;
  int occurrence = 0;
  for (int i = 0; i < index; ++i)
    if (Items(i) == punt) ++occurrence;
  return occurrence;
}

int TBasePuntList::PositionOf(const TBasePunt* punt, uint64_t seq) const {
  // Items are only ever added at the end, so the numbers of their places rise along the list.
  int low = 0;
  int high = Count() - 1;
  // The binary search holds only while each point it meets is held here once.
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const auto* at = static_cast<const TBasePunt*>(Items(mid));
    uint64_t atSeq = 0;
    int places = 0;
    for (const TBasePunt::THolding& place : at->heldBy_)
      if (place.list == this && ++places == 1) atSeq = place.seq;
    // A point held here more than once has no single number: count places instead.
    if (places != 1) break;
    if (atSeq == seq) return at == punt ? mid : -1;
    if (atSeq < seq)
      low = mid + 1;
    else
      high = mid - 1;
  }
  // Otherwise the holding's rank among this list's holdings picks which appearance of the point in
  // the list to return; -1 when it is not found.
  int occurrence = 0;
  for (const TBasePunt::THolding& place : punt->heldBy_) {
    if (place.list != this) continue;
    if (place.seq == seq) break;
    ++occurrence;
  }
  for (int i = 0; i < Count(); ++i)
    if (Items(i) == punt && occurrence-- == 0) return i;
  return -1;
}

void TBasePuntList::Forget(TBasePunt* punt) {
  // From the last place, so the count of the places before it stays right.
  for (;;) {
    auto& held = punt->heldBy_;
    const auto last =
        std::find_if(held.rbegin(), held.rend(), [this](const TBasePunt::THolding& place) { return place.list == this; });
    if (last == held.rend()) return;
    // The position is taken while the holding still exists; a position of -1 drops nothing.
    const int position = PositionOf(punt, last->seq);
    Unfile(punt);
    held.erase(std::next(last).base());
    if (position >= 0) DropFreed(position);
  }
}

// Releasing keeps the points from pointing at a list that is gone.
TBasePuntList::~TBasePuntList() { ReleaseAll(); }

TBasePunt* TBasePuntList::FindExisting(const TLeerling* leerling, const TBaseToets* toets) {
  EnsureIndex();
  auto it = index_.find(TKey{leerling, toets});
  if (it == index_.end()) return nullptr;
  // The last filing under the key that is not being deleted is returned.
  for (auto p = it->second.rbegin(); p != it->second.rend(); ++p)
    if (!IsDeletedState(**p)) return *p;
  return nullptr;
}

TBasePunt* TBasePuntList::FindPunt(TLeerling* leerling, TBaseToets* toets) {
  if (TBasePunt* found = FindExisting(leerling, toets)) return found;
  TNotilo* notilo = GNotilo();
  // Only a calculated test gets a missing point made, and never when this list is the global point
  // list itself.
  if (toets == nullptr || toets->GetPuntBron() != pbBerekend || notilo == nullptr || notilo->Punten() == this)
    return nullptr;
  // The new point is owned by the global list and also held by this one, so it has two holdings.
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
  punt->SetLeerling(leerling);
  punt->SetObjectState(posEmpty);
  Add(static_cast<TtiObject*>(punt));
  return punt;
}

// A linear scan; with duplicates the first match is returned.
TBasePunt* TBasePuntList::FindByID(int64_t id) const {
  for (TtiObject* item : *this)
    if (static_cast<TBasePunt*>(item)->GetID() == id) return static_cast<TBasePunt*>(item);
  return nullptr;
}

bool TBasePuntList::HasToets(const TBaseToets* toets) const {
  for (TtiObject* item : *this)
    if (static_cast<TBasePunt*>(item)->Toets() == toets) return true;
  return false;
}

int TBasePuntList::PlacesOf(const TBasePunt* punt) const {
  return static_cast<int>(std::count_if(punt->heldBy_.begin(), punt->heldBy_.end(),
                                        [this](const TBasePunt::THolding& place) { return place.list == this; }));
}

// Gives 0 when the point is not held here.
uint64_t TBasePuntList::FirstPlaceOf(const TBasePunt* punt) const {
  for (const TBasePunt::THolding& place : punt->heldBy_)
    if (place.list == this) return place.seq;
  return 0;
}

void TBasePuntList::Read(const std::string& connection, const std::string& layer) {
  // The list is read remotely when RunListRemote handles it; otherwise the inherited read runs.
  if (!RunListRemote("ReadPuntList", this, connection, layer)) inherited::Read(connection, layer);
}

// Each registers or releases the point's place before the observers hear of the change.
// The bracket here serves the base's add as well.
int TBasePuntList::Add(std::unique_ptr<TtiObject> item) {
  // The update scope brackets the base add, so observers hear of the point only after Hold has
  // filed it.
  TtiUpdateScope scope(*this);
  auto* punt = static_cast<TBasePunt*>(item.get());
  BumpPuntKeyGeneration(punt->Leerling());
  const int index = TtiObjectList::Add(std::move(item));
  Hold(punt);
  return index;
}

int TBasePuntList::Add(TtiObject* item) {
  // Same as the owning Add, for an item this call does not take ownership of.
  TtiUpdateScope scope(*this);
  auto* punt = static_cast<TBasePunt*>(item);
  BumpPuntKeyGeneration(punt->Leerling());
  const int index = TtiObjectList::Add(item);
  Hold(punt);
  return index;
}

void TBasePuntList::Delete(int index) {
  TtiUpdateScope scope(*this);
  // The holding is released by occurrence while Items(index) is still there for OccurrenceAt to
  // count.
  BumpPuntKeyGeneration(GetItems(index)->Leerling());
  Release(GetItems(index), OccurrenceAt(index));
  inherited::Delete(index);
}

int TBasePuntList::Remove(TtiObject* item) {
  // Only the first appearance of the item is deleted.
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

std::unique_ptr<TtiObject> TBasePuntList::Extract(TtiObject* item) {
  TtiUpdateScope scope(*this);
  // Only a held item moves the key and releases its first holding.
  if (IndexOf(item) >= 0) {
    BumpPuntKeyGeneration(static_cast<TBasePunt*>(item)->Leerling());
    Release(static_cast<TBasePunt*>(item), 0);
  }
  return inherited::Extract(item);
}

void TBasePuntList::Clear() {
  // Many pupils may be affected, so the shared generation moves; holdings go before the base list
  // empties.
  BumpPuntKeyGeneration();
  ReleaseAll();
  inherited::Clear();
}

}  // namespace notilo
