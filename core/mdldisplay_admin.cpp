/*
 * Display objects for administration records, program settings, upload rows and report subject
 * parts. Each class builds its property table once, in a static on first use. Getters return empty
 * text when the wrapped pointer is null. TDisplayBronDataList and TDisplayKlasVakonderdelen own
 * both their record list and their views, and destroy the views first. Choosing a subject part
 * goes through the owning class view: it holds the single chosen record and notifies every part
 * view when the choice changes.
 */
#include <algorithm>
#include <cmath>

#include "base/cp1252.h"
#include "base/exceptions.h"
#include "base/format.h"
#include "base/regional.h"
#include "core/mdldisplay.h"

namespace notilo {

// ---- TDisplayBronData

const TtiPropertyTable& TDisplayBronData::ClassProperties() {
  // Grids find columns by these names, so renaming one breaks the lookups.
  static const TtiPropertyTable table = tiProperties<TDisplayBronData>()
                                            .Text("BronType", &TDisplayBronData::GetBronType)
                                            .Text("Code", &TDisplayBronData::GetCode)
                                            .Text("Omschrijving", &TDisplayBronData::GetOmschrijving);
  return table;
}

std::string TDisplayBronData::GetBronType() const {
  if (!data_) return std::string();
  // Any other source type gives empty text.
  switch (data_->BronDataType) {
    case bdtKlas: return "Klas";
    case bdtKlasGroep: return "Klasgroep";
    case bdtLesEenheid: return "Leseenheid";
    default: return std::string();
  }
}
std::string TDisplayBronData::GetCode() const { return data_ ? data_->Code : std::string(); }
std::string TDisplayBronData::GetOmschrijving() const { return data_ ? data_->Omschrijving : std::string(); }

// Fill runs here, so the list is complete once constructed; a null record list leaves it empty.
TDisplayBronDataList::TDisplayBronDataList(std::unique_ptr<TBronDataList> list) : list_(std::move(list)) { Fill(); }

TDisplayBronDataList::~TDisplayBronDataList() {
  // The views refer to the records: they go first.
  Clear();
}

TDisplayBronData* TDisplayBronDataList::GetItems(int index) const { return ItemAs<TDisplayBronData>(index); }

void TDisplayBronDataList::Fill() {
  // Fill clears first, so calling it again rebuilds the views instead of duplicating them.
  Clear();
  if (!list_) return;
  std::vector<TBronData*> records;
  for (int i = 0; i < list_->Length(); ++i) records.push_back(list_->GetItems(i));
  // stable_sort keeps records with identical codes in their list order.
  std::stable_sort(records.begin(), records.end(),
                   [](const TBronData* a, const TBronData* b) { return DisplayTextLess(a->Code, b->Code); });
  // Each view holds a raw pointer into a record owned by list_.
  for (TBronData* record : records) Add(std::make_unique<TDisplayBronData>(record));
}

// ---- TDisplayBronLeerling

const TtiPropertyTable& TDisplayBronLeerling::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TDisplayBronLeerling>()
                                            .Text("Naam", &TDisplayBronLeerling::GetNaam)
                                            .Text("Voornaam", &TDisplayBronLeerling::GetVoornaam)
                                            .Text("Geboortedatum", &TDisplayBronLeerling::GetGeboortedatum)
                                            .Text("Stamboeknummer", &TDisplayBronLeerling::GetStamboeknummer);
  return table;
}

std::string TDisplayBronLeerling::GetNaam() const { return data_ ? data_->Naam : std::string(); }
std::string TDisplayBronLeerling::GetVoornaam() const { return data_ ? data_->Voornaam : std::string(); }
std::string TDisplayBronLeerling::GetGeboortedatum() const {
  // A pupil without a birth date object gives empty text.
  return data_ && data_->GeboorteDatum() ? DatumToStr(data_->GeboorteDatum()->AsDate()) : std::string();
}
std::string TDisplayBronLeerling::GetStamboeknummer() const { return data_ ? data_->StamboekNummer : std::string(); }

// ---- TDisplayEnvironment

void TDisplayEnvironment::changed() { MarkDirty(); }

// Text and boolean settings: a read, a write and whether the write marks the view changed.
struct TDisplayEnvironmentProps {
  // Getter and Setter are plain function pointers; the macros pass lambdas without captures, which
  // convert to them.
  template <class T>
  using Getter = T (*)(const TEnvironment&);
  template <class T>
  using Setter = void (*)(TEnvironment&, const T&);

  template <class T>
  static auto Get(Getter<T> get) {
    return [get](const TDisplayEnvironment& view) { return get(*view.env_); };
  }
  template <class T>
  static auto Set(Setter<T> set, bool marks) {
    // The value is always written, but only settings built with marks true call changed, which
    // marks the view dirty. BackupDir, CheckUpdates and OpenPuntenDefault are built with false.
    return [set, marks](TDisplayEnvironment& view, const T& value) {
      set(*view.env_, value);
      if (marks) view.changed();
    };
  }

  static TtiPropertyTable Build() {
// The property name is the macro argument's text, read through Name() and written through
// SetName().
#define NOTILO_ENV_TEXT(Name, Marks)                                                                \
  Text(#Name, Get<std::string>([](const TEnvironment& e) { return std::string(e.Name()); }),        \
       Set<std::string>([](TEnvironment& e, const std::string& v) { e.Set##Name(v); }, Marks))
#define NOTILO_ENV_BOOL(Name, Marks)                                              \
  Boolean(#Name, Get<bool>([](const TEnvironment& e) { return bool(e.Name()); }), \
          Set<bool>([](TEnvironment& e, const bool& v) { e.Set##Name(v); }, Marks))
    return tiProperties<TDisplayEnvironment>()
        .NOTILO_ENV_TEXT(DBName, true)
        .NOTILO_ENV_TEXT(DBFilename, true)
        .NOTILO_ENV_TEXT(DBUsername, true)
        .NOTILO_ENV_TEXT(DBPassword, true)
        .NOTILO_ENV_TEXT(Boekenmap, true)
        .NOTILO_ENV_TEXT(BackupDir, false)
        .Text("SyncWebsite", Get<std::string>([](const TEnvironment& e) { return e.SyncWebSite(); }),
              Set<std::string>([](TEnvironment& e, const std::string& v) { e.SetSyncWebSite(v); }, true))
        .NOTILO_ENV_TEXT(SyncUser, true)
        .Integer("SyncUserID", Get<int>([](const TEnvironment& e) { return e.SyncUserID(); }),
                 Set<int>([](TEnvironment& e, const int& v) { e.SetSyncUserID(v); }, true))
        .NOTILO_ENV_TEXT(SyncPassword, true)
        .NOTILO_ENV_BOOL(SaveSyncPassword, true)
        .NOTILO_ENV_BOOL(CheckUpdates, false)
        .NOTILO_ENV_BOOL(ShowNotSentOnChange, true)
        .NOTILO_ENV_BOOL(ShowCalcToetsAantal, true)
        .NOTILO_ENV_BOOL(OpenPuntenDefault, false);
#undef NOTILO_ENV_TEXT
#undef NOTILO_ENV_BOOL
  }
};

const TtiPropertyTable& TDisplayEnvironment::ClassProperties() {
  static const TtiPropertyTable table = TDisplayEnvironmentProps::Build();
  return table;
}

// ---- TDisplayUploadPunt

namespace {

// The Leerling, Klas and Nummer columns get this setter, so any write to them throws.
[[noreturn]] void RefuseReadOnly() { throw Exception("Internal error: property is read-only"); }

}  // namespace

const TtiPropertyTable& TDisplayUploadPunt::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplayUploadPunt>()
          .Text("Leerling", &TDisplayUploadPunt::GetLeerling,
                [](TDisplayUploadPunt&, const std::string&) { RefuseReadOnly(); })
          .Text("Klas", &TDisplayUploadPunt::GetKlas, [](TDisplayUploadPunt&, const std::string&) { RefuseReadOnly(); })
          .Text("Nummer", &TDisplayUploadPunt::GetNummer,
                [](TDisplayUploadPunt&, const std::string&) { RefuseReadOnly(); })
          .Text("Waarde", &TDisplayUploadPunt::GetWaarde, &TDisplayUploadPunt::SetWaarde)
          .Text("Commentaar", &TDisplayUploadPunt::GetCommentaar, &TDisplayUploadPunt::SetCommentaar);
  return table;
}

std::string TDisplayUploadPunt::GetLeerling() const {
  const TLeerling* leerling = lid_ ? lid_->Leerling() : nullptr;
  // The result is the first name, a space and the surname; it is empty when there is no member or
  // pupil.
  return leerling ? leerling->Voornaam() + " " + leerling->Naam() : std::string();
}
std::string TDisplayUploadPunt::GetKlas() const { return lid_ ? lid_->Klas() : std::string(); }
std::string TDisplayUploadPunt::GetNummer() const {
  // Number 0 is shown as empty text.
  return lid_ && lid_->KlasNummer() != 0 ? std::to_string(lid_->KlasNummer()) : std::string();
}

std::string TDisplayUploadPunt::GetWaarde() const {
  // Punt -1 gives empty text. Any other negative value holds a character code as its negation: the
  // integer part of -Punt becomes one CP1252 byte.
  if (!data_ || data_->Punt == -1) return std::string();
  if (data_->Punt < 0) {
    // The absence letter as a single-byte character; texts here are UTF-8.
    return CP1252ToUTF8(std::string(1, static_cast<char>(static_cast<int>(std::trunc(-data_->Punt)))));
  }
  return FormatPunt(TFixed::FromDouble(data_->Punt));
}

void TDisplayUploadPunt::SetWaarde(const std::string& value) {
  TFixed punt;
  // The regional decimal separator is used for parsing; on failure the exception is thrown before
  // the record is touched.
  if (!TFixed::TryParse(value, punt, RegionalSettings().DecimalSeparator)) {
    throw EConvertError(Format("\"%s\" is an invalid float", value.c_str()));
  }
  // Without a record, a valid value is parsed and then dropped.
  if (data_) data_->Punt = punt.ToDouble();
}

std::string TDisplayUploadPunt::GetCommentaar() const { return data_ ? data_->Commentaar : std::string(); }
void TDisplayUploadPunt::SetCommentaar(const std::string& value) {
  if (data_) data_->Commentaar = value;
}

// ---- Report subject parts per class

const TtiPropertyTable& TDisplayVakOnderdeelData::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TDisplayVakOnderdeelData>()
                                            .Text("VakOnderdeelCode", &TDisplayVakOnderdeelData::GetVakOnderdeelCode)
                                            .Text("VakOnderdeel", &TDisplayVakOnderdeelData::GetVakOnderdeel)
                                            .Text("VakCode", &TDisplayVakOnderdeelData::GetVakCode)
                                            .Text("Vak", &TDisplayVakOnderdeelData::GetVak);
  return table;
}

std::string TDisplayVakOnderdeelData::GetVakOnderdeelCode() const { return data_ ? data_->Code : std::string(); }
std::string TDisplayVakOnderdeelData::GetVakOnderdeel() const { return data_ ? data_->Omschrijving : std::string(); }
std::string TDisplayVakOnderdeelData::GetVakCode() const { return data_ ? data_->VakCode : std::string(); }
std::string TDisplayVakOnderdeelData::GetVak() const { return data_ ? data_->VakOmschrijving : std::string(); }

// A part counts as chosen only while its owner's choice points at this very record.
bool TDisplayVakOnderdeelData::IsChosen() const { return owner_ && data_ && owner_->Chosen() == data_; }

void TDisplayVakOnderdeelData::SetChosen(bool value) {
  // Unticking any part clears the class's choice, even when another part was the chosen one.
  if (owner_) owner_->SetChosen(value ? data_ : nullptr);
}

TDisplayKlasVakonderdelen::TDisplayKlasVakonderdelen(std::unique_ptr<TVakOnderDeelDataList> list)
    : list_(std::move(list)) {
  if (!list_) return;
  for (int i = 0; i < list_->Length(); ++i) {
    // Each view gets this class view as owner; the views keep the record list's order.
    views_.push_back(std::make_unique<TDisplayVakOnderdeelData>(this, list_->GetItems(i)));
  }
}

TDisplayKlasVakonderdelen::~TDisplayKlasVakonderdelen() {
  // The views refer to the records: they go first.
  views_.clear();
}

TDisplayVakOnderdeelData* TDisplayKlasVakonderdelen::GetVakOnderdelen(int index) const {
  // at throws std::out_of_range for an index outside the views.
  return views_.at(static_cast<size_t>(index)).get();
}

int TDisplayKlasVakonderdelen::GetVakOnderdeelCount() const { return static_cast<int>(views_.size()); }

void TDisplayKlasVakonderdelen::SetChosen(TVakOnderdeelData* data) {
  // Setting the same choice again sends no notifications.
  if (data == chosen_) return;
  chosen_ = data;
  // Every part view is notified, since each one's IsChosen may have changed, and then the class
  // view itself.
  for (const auto& view : views_) view->NotifyObservers();
  NotifyObservers();
}

TDisplayKlasVakonderdelen* TDisplaySelectKlasVakken::GetItems(int index) const {
  return ItemAs<TDisplayKlasVakonderdelen>(index);
}

int TDisplaySelectKlasVakken::IndexOfKlas(int klasID) const {
  // The scan runs from the end, so the last class with the ID is found.
  for (int i = Count() - 1; i >= 0; --i) {
    if (GetItems(i)->KlasID == klasID) return i;
  }
  return -1;
}

std::string TDisplaySelectKlasVakken::GetUnchosenKlassen() const {
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    const TDisplayKlasVakonderdelen* klas = GetItems(i);
    // With 3A, 3B and 3C and only 3B chosen, the result is "3A, 3C".
    if (klas->HasChosen()) continue;
    if (!result.empty()) result += ", ";
    result += klas->Klas;
  }
  return result;
}

bool TDisplaySelectKlasVakken::AllChosen() const {
  // An empty list counts as all chosen.
  for (int i = 0; i < Count(); ++i) {
    if (!GetItems(i)->HasChosen()) return false;
  }
  return true;
}

}  // namespace notilo
