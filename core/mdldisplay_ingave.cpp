#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/mdldisplay.h"

namespace notilo {

namespace {

bool IsTochIngegeven(const TBasePunt* punt) {
  const auto* bereken = dynamic_cast<const TBerekenPunt*>(punt);
  return bereken && bereken->TochIngegeven();
}

// The value object a typed value goes into. A calculated point is typed over
// first; one typed over and then cleared has no value object, and only the
// step into typed over makes one.
TPuntValue* WritableValue(TBasePunt* punt) {
  if (auto* bereken = dynamic_cast<TBerekenPunt*>(punt)) {
    if (bereken->TochIngegeven() && !bereken->CurrentValue()) bereken->SetTochIngegeven(false);
    bereken->SetTochIngegeven(true);
  }
  return punt->GetValue();
}

std::unique_ptr<TPuntValue> NewPuntValue(TValueType type) {
  if (type == vtNumerical) return std::make_unique<TFloatPuntValue>();
  return std::make_unique<TStringPuntValue>();
}

}  // namespace

// ---- TDisplayPuntenIngave

const TtiPropertyTable& TDisplayPuntenIngave::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplayPuntenIngave>()
          .Text("LeerlingOmschrijving", &TDisplayPuntenIngave::GetLeerlingOmschrijving)
          .Text("PuntAsString", &TDisplayPuntenIngave::GetPuntAsString, &TDisplayPuntenIngave::SetPuntAsString)
          .Fixed("PuntAsFloat", &TDisplayPuntenIngave::GetPuntAsFloat, &TDisplayPuntenIngave::SetPuntAsFloat)
          .Text("Afwezigheid", &TDisplayPuntenIngave::GetAfwezigheid, &TDisplayPuntenIngave::SetAfwezigheid)
          .Text("Opmerking", &TDisplayPuntenIngave::GetOpmerking, &TDisplayPuntenIngave::SetOpmerking)
          .Text("Klascode", &TDisplayPuntenIngave::GetKlascode)
          .Integer("KlasNr", &TDisplayPuntenIngave::GetKlasNr)
          .Boolean("IsEmpty", &TDisplayPuntenIngave::GetIsEmpty);
  return table;
}

TDisplayPuntenIngave::TDisplayPuntenIngave() = default;
TDisplayPuntenIngave::~TDisplayPuntenIngave() = default;

void TDisplayPuntenIngave::SetPunt(TBasePunt* punt) {
  punt_ = punt;
  copy_.reset();
  touched_ = false;
  awaitsRestoreSave_ = false;
  if (punt_) keepCopy(TStoredCopy::coExisting);
  NotifyObservers();
}

void TDisplayPuntenIngave::keepCopy(TStoredCopy::TOrigin origin) {
  copy_ = std::make_unique<TStoredCopy>(*punt_, &TBasePunt::CreatePuntMemento, &TBasePunt::RestorePuntMemento, origin);
}

void TDisplayPuntenIngave::touch() { touched_ = true; }

void TDisplayPuntenIngave::dropCreated() {
  TBasePunt* punt = punt_;
  punt_ = nullptr;
  copy_.reset();
  if (punt->Toets() && punt->Toets()->Groep()) punt->Toets()->Groep()->Punten()->Remove(punt);
  if (TNotilo* notilo = GNotilo()) notilo->Punten()->Remove(punt);
}

void TDisplayPuntenIngave::RestorePunt() {
  if (!punt_ || !copy_) return;
  // The dialog also changes points around the row ("Punt herberekenen");
  // every change of a point marks it, so its state tells.
  const bool changedAround = punt_->ObjectState() != copy_->State();
  if (!touched_ && !changedAround && !copy_->StoreMayDiffer()) return;
  if (!touched_ && copy_->StoreTookBack()) {
    // What Cancel returns to was stored and then taken back: it is sent again.
    awaitsRestoreSave_ = true;
    NotifyObservers();
    return;
  }
  switch (copy_->Restore()) {
    case TStoredCopy::rsFree: dropCreated(); break;
    case TStoredCopy::rsToSend: awaitsRestoreSave_ = true; break;
    case TStoredCopy::rsAsBefore: break;
  }
  touched_ = false;
  NotifyObservers();
}

void TDisplayPuntenIngave::RestoreSaved() {
  if (!awaitsRestoreSave_ || !punt_ || !copy_) return;
  awaitsRestoreSave_ = false;
  if (punt_->ObjectState() != posDeleted) return;
  if (copy_->MadeHere()) {
    dropCreated();
  } else if (copy_->State() == posEmpty) {
    // The store has no row of it again, as before the dialog.
    punt_->SetObjectState(posEmpty);
  }
  NotifyObservers();
}

void TDisplayPuntenIngave::KeepSavedPunt() {
  if (!punt_ || !copy_) return;
  // Only values the store confirmed (or never needed) become the copy: a
  // point still awaiting its save, or one whose outcome is not known, keeps
  // the copy Cancel returns to.
  if (punt_->Dirty()) return;
  if (copy_->StoreMayDiffer() && punt_->SaveOutcome() != soStored) return;
  copy_->Keep();
  touched_ = false;
}

bool TDisplayPuntenIngave::IsGewijzigd() const {
  if (!punt_ || !copy_) return false;
  if (copy_->MadeHere()) return punt_->ObjectState() != posEmpty;
  // A point that was already changed before the dialog keeps its state; any
  // write of the dialog then counts.
  return punt_->ObjectState() != copy_->State() || (touched_ && punt_->Dirty());
}

void TDisplayPuntenIngave::CreatePunt() {
  if (punt_) return;
  TBasePunt* punt = GNotilo()->Punten()->AddPunt(Toets, true);
  punt->SetLeerling(Leerling);
  punt->SetToets(Toets);
  if (Toets && Toets->Groep()) Toets->Groep()->Punten()->Add(punt);
  punt_ = punt;
  keepCopy(TStoredCopy::coMadeInPlace);
}

void TDisplayPuntenIngave::RevivePunt(TPerObjectState stateBefore) {
  if (!punt_) return;
  if (stateBefore == posDelete) {
    // One whose create went unanswered has no server ID to update yet; one
    // whose delete went unanswered may have no row left, or its ID may name
    // another row now: its row is looked up by pupil and column first.
    const bool lookUp = punt_->CreateOutcomeUnknown() || punt_->DeleteOutcomeUnknown();
    punt_->SetObjectState(lookUp ? posCreate : posUpdate);
    if (lookUp) punt_->SetCreateOutcomeUnknown(true);
  } else if (stateBefore == posDeleted) {
    punt_->SetObjectState(posCreate);
  }
}

void TDisplayPuntenIngave::CheckEmptyPunt() {
  if (!punt_ || !punt_->IsEmpty() || IsTochIngegeven(punt_)) return;
  if (!punt_->AfwezigheidsCode().empty() || !punt_->Commentaar().empty()) return;
  // A point the server never had is not sent at all; one it holds or may hold is deleted.
  if (punt_->NeverStored()) {
    punt_->SetObjectState(posEmpty);
  } else {
    punt_->SetObjectState(posDelete);
  }
}

void TDisplayPuntenIngave::ClearPuntValue() {
  if (!punt_ || punt_->IsEmpty()) return;
  punt_->MarkDirty();
  if (auto* bereken = dynamic_cast<TBerekenPunt*>(punt_)) {
    // Blanking a calculated value types it over with no value: typed over
    // first, since that step gives the point a value object, then cleared.
    bereken->SetTochIngegeven(true);
    bereken->ClearValue();
    return;
  }
  punt_->ClearValue();
  CheckEmptyPunt();
}

std::string TDisplayPuntenIngave::GetLeerlingOmschrijving() const {
  return Leerling ? Leerling->Naam() + " " + Leerling->Voornaam() : std::string();
}

std::string TDisplayPuntenIngave::GetPuntAsString() const {
  if (punt_ && punt_->GetValueType() == vtCharacter && !punt_->IsEmpty()) return punt_->GetValue()->GetAsString();
  return "Geen character punt";
}

void TDisplayPuntenIngave::SetPuntAsString(const std::string& value) {
  touch();
  if (!value.empty()) {
    CreatePunt();
    const TValueType type = punt_->GetValueType();
    if (type == vtNumerical || type == vtCharacter) {
      // Read apart first: a text that is no value leaves the point untouched.
      std::unique_ptr<TPuntValue> typed = NewPuntValue(type);
      typed->SetAsString(value);
      // An empty point has no text to compare with; asking its value object
      // for one would make it a 0 that nobody typed.
      if (punt_->IsEmpty() || punt_->GetValue()->GetAsString() != value) {
        const TPerObjectState before = punt_->ObjectState();
        WritableValue(punt_)->StoreFrom(*typed);
        punt_->MarkDirty();
        RevivePunt(before);
      }
    }
  } else {
    ClearPuntValue();
  }
  NotifyObservers();
}

TFixed TDisplayPuntenIngave::GetPuntAsFloat() const {
  if (punt_ && punt_->GetValueType() == vtNumerical && !punt_->IsEmpty()) return punt_->GetValue()->GetAsFloat();
  return TFixed::FromInt(-1);
}

void TDisplayPuntenIngave::SetPuntAsFloat(TFixed value) {
  touch();
  CreatePunt();
  if (punt_->GetValueType() != vtNumerical) return;
  const TPerObjectState before = punt_->ObjectState();
  WritableValue(punt_)->SetAsFloat(value);
  punt_->MarkDirty();
  RevivePunt(before);
  NotifyObservers();
}

std::string TDisplayPuntenIngave::GetAfwezigheid() const { return punt_ ? punt_->AfwezigheidsCode() : std::string(); }

void TDisplayPuntenIngave::SetAfwezigheid(const std::string& value) {
  setText(&TBasePunt::SetAfwezigheidsCode, value);
}

void TDisplayPuntenIngave::setText(void (TBasePunt::*set)(const std::string&), const std::string& value) {
  touch();
  if (!value.empty()) {
    CreatePunt();
    const TPerObjectState before = punt_->ObjectState();
    (punt_->*set)(value);
    RevivePunt(before);
  } else if (punt_) {
    (punt_->*set)(value);
    CheckEmptyPunt();
  }
  NotifyObservers();
}

std::string TDisplayPuntenIngave::GetOpmerking() const {
  if (!punt_) return std::string();
  std::string result;
  for (char c : punt_->Commentaar()) {
    if (c == '\n') continue;
    result += c == '\r' ? ' ' : c;
  }
  return result;
}

void TDisplayPuntenIngave::SetOpmerking(const std::string& value) { setText(&TBasePunt::SetCommentaar, value); }

std::string TDisplayPuntenIngave::GetKlascode() const { return Lid ? Lid->Klas() : std::string(); }
int TDisplayPuntenIngave::GetKlasNr() const { return Lid ? Lid->KlasNummer() : -1; }
bool TDisplayPuntenIngave::GetIsEmpty() const { return !punt_ || punt_->IsEmpty(); }

// ---- TDisplayPuntenIngaveGemiddelde

const TtiPropertyTable& TDisplayPuntenIngaveGemiddelde::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TDisplayPuntenIngaveGemiddelde>()
                                            .Fixed("Gemiddelde", &TDisplayPuntenIngaveGemiddelde::Gemiddelde)
                                            .Fixed("Mediaan", &TDisplayPuntenIngaveGemiddelde::Mediaan)
                                            .Fixed("Som", &TDisplayPuntenIngaveGemiddelde::Som);
  return table;
}

// The sign of the difference, without forming a difference that may not fit.
int ComparePuntValues(TFixed a, TFixed b) { return a < b ? -1 : (a > b ? 1 : 0); }

void TDisplayPuntenIngaveGemiddelde::SetPunten(const TBaseObjectList* punten) {
  if (punten == punten_) return;
  punten_ = punten;
  Recalculate();
}

void TDisplayPuntenIngaveGemiddelde::Update(TtiObject* subject, TNotifyOperation operation) {
  TBaseObject::Update(subject, operation);
  // A row that is being freed belongs to a list that is going away.
  if (operation == noFree) return;
  Recalculate();
}

namespace {

using TWide = __int128;

// A quotient of whole ten-thousandths, rounded to a whole count, halves to even.
int64_t DivideHalfEven(TWide numerator, TWide denominator) {
  TWide quotient = numerator / denominator;
  const TWide remainder = numerator % denominator;
  const TWide twice = 2 * (remainder < 0 ? -remainder : remainder);
  const bool negative = (numerator < 0) != (denominator < 0);
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += negative ? -1 : 1;
  return static_cast<int64_t>(quotient);
}

bool FitsFixed(TWide value) {
  return value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max();
}

// The value a row counts with, if any.
bool RowValue(const TtiObject* item, TFixed& value) {
  const auto* row = dynamic_cast<const TDisplayPuntenIngave*>(item);
  // Letters are no numbers, not even a letter value that reads as one.
  if (!row || !row->Punt() || row->Punt()->IsEmpty() || row->Punt()->GetValueType() != vtNumerical) return false;
  value = row->Punt()->GetValue()->GetAsFloat();
  return true;
}

}  // namespace

bool TDisplayPuntenIngaveGemiddelde::SomPastMet(const std::vector<std::pair<const TDisplayPuntenIngave*, TFixed>>& nieuw) const {
  const std::unordered_map<const TtiObject*, TFixed> byRow(nieuw.begin(), nieuw.end());
  TWide som = 0;
  for (int i = 0; punten_ && i < punten_->Count(); ++i) {
    const TtiObject* row = punten_->Items(i);
    TFixed value;
    if (const auto changed = byRow.find(row); changed != byRow.end())
      som += changed->second.Raw();
    else if (RowValue(row, value))
      som += value.Raw();
  }
  return FitsFixed(som);
}

void TDisplayPuntenIngaveGemiddelde::Recalculate() {
  som_ = gemiddelde_ = mediaan_ = TFixed();
  if (!punten_) return;
  // Summed wide: values at the edge of the range still give an average and a
  // median, which always fit; a sum beyond the range is held at its edge.
  std::vector<TFixed> values;
  TWide som = 0;
  for (int i = 0; i < punten_->Count(); ++i) {
    TFixed value;
    if (!RowValue(punten_->Items(i), value)) continue;
    som += value.Raw();
    values.push_back(value);
  }
  if (!values.empty()) {
    const auto n = static_cast<int64_t>(values.size());
    som_ = TFixed::FromRaw(FitsFixed(som) ? static_cast<int64_t>(som)
                                          : (som < 0 ? std::numeric_limits<int64_t>::min()
                                                     : std::numeric_limits<int64_t>::max()));
    gemiddelde_ = TFixed::FromRaw(DivideHalfEven(som, n));
    std::sort(values.begin(), values.end(), [](TFixed a, TFixed b) { return ComparePuntValues(a, b) < 0; });
    const size_t half = values.size() / 2;
    mediaan_ = n % 2 == 1 ? values[half]
                          : TFixed::FromRaw(DivideHalfEven(TWide(values[half - 1].Raw()) + values[half].Raw(), 2));
  }
  NotifyObservers();
}

}  // namespace notilo
