// Gradebook settings, code lists, report periods and reference counts.
#include "base/format.h"
#include "base/textutil.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_toets.h"
#include "core/mdlnotilo_internal.h"

namespace notilo {

using namespace detail_model;

// ---------------------------------------------------------------- coded parameters

const TtiPropertyTable& TCodeKleur::ClassProperties() {
  // The table is built once, on the first call, and then shared. The length limits 10 and 255 are
  // the same ones GetFieldBounds and IsValid use, so all three must change together. Caption is
  // given only a getter, so it can be read but not written.
  static const TtiPropertyTable table = tiProperties<TCodeKleur>()
                                            .Text("Code", &TCodeKleur::Code, &TCodeKleur::SetCode, 10)
                                            .Text("Omschrijving", &TCodeKleur::Omschrijving, &TCodeKleur::SetOmschrijving, 255)
                                            .Integer("Kleur", &TCodeKleur::Kleur, &TCodeKleur::SetKleur)
                                            .Text("Caption", &TCodeKleur::GetCaption);
  return table;
}

// Field names are compared without regard to case, so "CODE" also gives 10. Any name without a
// text limit gives 0, for example "Kleur" or an unknown field.
int TCodeKleur::GetFieldBounds(const std::string& fieldName) const {
  if (SameText(fieldName, "code")) return 10;
  if (SameText(fieldName, "omschrijving")) return 255;
  return 0;
}

// The list is cleared first, so only this call's findings decide the result. An empty field and a
// too-long field are checked separately, so one field can add more than one error.
bool TCodeKleur::IsValid(TtiObjectErrors& errors) const {
  errors.Clear();
  CheckNotEmpty(code_, "Code", errors);
  CheckNotEmpty(omschrijving_, "Omschrijving", errors);
  CheckMaxLength(code_, "Code", errors, 10);
  CheckMaxLength(omschrijving_, "Omschrijving", errors, 255);
  return errors.Count() == 0;
}

// In remote mode the save group runs as a visitor. Only in local mode does the inherited save run.
void TCodeKleur::Save(const std::string& connection, const std::string& layer) {
  if (!RunRemote(SaveGroup(), connection, layer)) inherited::Save(connection, layer);
}

// Takes a snapshot of the three stored fields. The caller owns the returned memento.
std::unique_ptr<TCodeKleurMemento> TCodeKleur::CreateCodeKleurMemento() const {
  auto m = std::make_unique<TCodeKleurMemento>();
  m->Code = code_;
  m->Kleur = kleur_;
  m->Omschrijving = omschrijving_;
  return m;
}

// The values go back through the setters inside BeginUpdate/EndUpdate, so any side effects of the
// setters still happen.
void TCodeKleur::RestoreCodeKleurMemento(const TCodeKleurMemento& memento) {
  BeginUpdate();
  SetCode(memento.Code);
  SetKleur(memento.Kleur);
  SetOmschrijving(memento.Omschrijving);
  // Inside the bracket, so observers hear the restore as one change.
  MarkDirty();
  EndUpdate();
}

namespace {

// A loaded point that carries the item: as its absence code, or as the symbol
// it shows.
bool LoadedPuntUses(const TCodeKleur& item, bool asAfwezigCode) {
  // When no gradebook is open, no loaded point can use the item, so the answer is false.
  const TNotilo* notilo = GNotilo();
  if (notilo == nullptr) return false;
  for (TtiObject* p : *notilo->Punten()) {
    auto* punt = static_cast<TBasePunt*>(p);
    // The absence-code test runs only when asAfwezigCode is set. It skips points with no absence
    // code and compares codes without regard to case.
    if (asAfwezigCode && !punt->AfwezigheidsCode().empty() && SameText(punt->AfwezigheidsCode(), item.Code()))
      return true;
    const TPuntValue* value = punt->CurrentValue();
    // The symbol test runs for both kinds and compares identity. The point's value must point at
    // this very object, so another item with the same code does not count.
    if (value != nullptr && value->GetValueType() == vtSymbol && value->GetAsSymbol() == &item) return true;
  }
  return false;
}

// What the gradebook holds on the server beyond the loaded groups, when a
// reference count is registered for this kind of count.
bool NoServerReferences(TReferenceCount& references) {
  // ReadThis runs only when a visitor is registered for the "ReadThis" group of this count.
  // Otherwise the count keeps whatever value it was constructed with.
  const std::string group = VisitorGroupName(references, "ReadThis");
  if (GTIOPFManager().VisitorManager().VisitorCount(group) > 0) references.ReadThis();
  return references.Count() == 0;
}

// Throws ENotilo through RaiseNotiloError, with the item's code in the message.
void RefuseInUse(const TCodeKleur& item) {
  RaiseNotiloError(
      Format("Code \"%s\" wordt nog gebruikt in punten en kan niet verwijderd worden.", item.Code().c_str()));
}

}  // namespace

// The check runs only when the state moves into posDelete, so setting posDelete a second time does
// not check again. The throw comes before the inherited call, so a refused delete leaves the state
// as it was.
void TTypeBeoordeling::SetObjectState(TPerObjectState state) {
  if (state == posDelete && ObjectState() != posDelete && !CanDelete())
    RaiseNotiloError(Format("Code \"%s\" wordt nog gebruikt in beoordelingen en kan niet verwijderd worden.",
                            Code().c_str()));
  inherited::SetObjectState(state);
}

// Returns false as soon as a column in any loaded group has this object as its type.
bool TTypeBeoordeling::CanDelete() {
  // Every column kind counts: a calculated column keeps its type as well.
  if (TNotilo* notilo = GNotilo()) {
    for (TtiObject* g : *notilo->Groepen())
      for (TtiObject* t : *static_cast<TGroep*>(g)->Toetsen())
        if (static_cast<TBaseToets*>(t)->TypeBeoordeling() == this) return false;
  }
  // References the open gradebook does not hold come from the reference
  // count's read, when a visitor for it is registered.
  TTypeBeoordelingReferences references(this);
  // The server count is consulted only when no loaded column uses the type.
  return NoServerReferences(references);
}


// Same guard as TTypeBeoordeling: it checks only on entering posDelete and throws before the state
// changes.
void TKleur::SetObjectState(TPerObjectState state) {
  if (state == posDelete && ObjectState() != posDelete && !CanDelete()) RefuseInUse(*this);
  inherited::SetObjectState(state);
}

bool TKleur::CanDelete() {
  // A colour is checked only as a shown symbol (false), never as an absence code.
  if (LoadedPuntUses(*this, false)) return false;
  TCodeKleurReferences references(this);
  return NoServerReferences(references);
}

// Same delete guard as TKleur.
void TAfwezigCode::SetObjectState(TPerObjectState state) {
  if (state == posDelete && ObjectState() != posDelete && !CanDelete()) RefuseInUse(*this);
  inherited::SetObjectState(state);
}

bool TAfwezigCode::CanDelete() {
  // An absence code is checked both as a point's absence code and as a shown symbol.
  if (LoadedPuntUses(*this, true)) return false;
  TCodeKleurReferences references(this);
  return NoServerReferences(references);
}

TCodeKleur* TCodeKleurList::GetItems(int i) const { return ItemAs<TCodeKleur>(i); }
TCodeKleur* TCodeKleurList::FindByID(int64_t id) const { return FindInListByID<TCodeKleur>(*this, id); }

// Scans from the front and compares without regard to case, so the first item whose code matches
// is returned. Returns null when none matches.
TCodeKleur* TCodeKleurList::FindByCode(const std::string& code) const {
  for (TtiObject* item : *this)
    if (SameText(static_cast<TCodeKleur*>(item)->Code(), code)) return static_cast<TCodeKleur*>(item);
  return nullptr;
}

// Remote mode reads through the list's read group. Local mode uses the inherited read.
void TCodeKleurList::Read(const std::string& connection, const std::string& layer) {
  if (!RunListRemote(ReadGroup(), this, connection, layer)) inherited::Read(connection, layer);
}

// createNew decides whether the new item gets InitNew.
TKleur* TKleurList::AddKleur(bool createNew) { return AddNewItem<TKleur>(*this, createNew); }
TAfwezigCode* TAfwezigCodeList::AddAfwezigCode(bool createNew) { return AddNewItem<TAfwezigCode>(*this, createNew); }
TTypeBeoordeling* TTypeBeoordelingList::AddTypeBeoordeling(bool createNew) {
  return AddNewItem<TTypeBeoordeling>(*this, createNew);
}
TTypeBeoordeling* TTypeBeoordelingList::GetTypeItems(int i) const { return ItemAs<TTypeBeoordeling>(i); }

// Unlike TCodeKleurList::FindByCode, this scans from the back and compares case-sensitively. So
// "abc" does not match "ABC", and with duplicate codes the last one wins.
TCodeKleur* TTypeBeoordelingList::FindByCode(const std::string& code) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItems(i)->Code() == code) return GetItems(i);
  return nullptr;
}

// ---------------------------------------------------------------- configuration

const TtiPropertyTable& TConfiguratie::ClassProperties() {
  using C = TConfiguratie;
  // Each colour getter is reached through a const_cast, so it runs on a non-const object. The
  // three code lists are exposed as owned object lists.
  static const TtiPropertyTable table =
      tiProperties<C>()
          .Integer("KleurTrimester1", [](const C& c) { return const_cast<C&>(c).KleurTrimester1(); }, &C::SetKleurTrimester1)
          .Integer("KleurBerekend", [](const C& c) { return const_cast<C&>(c).KleurBerekend(); }, &C::SetKleurBerekend)
          .Integer("KleurTrimester2", [](const C& c) { return const_cast<C&>(c).KleurTrimester2(); }, &C::SetKleurTrimester2)
          .Integer("KleurDoorgestuurd", [](const C& c) { return const_cast<C&>(c).KleurDoorgestuurd(); },
                   &C::SetKleurDoorgestuurd)
          .Integer("KleurTrimester3", [](const C& c) { return const_cast<C&>(c).KleurTrimester3(); }, &C::SetKleurTrimester3)
          .Integer("KleurRapportPunt", [](const C& c) { return const_cast<C&>(c).KleurRapportPunt(); },
                   &C::SetKleurRapportPunt)
          .Integer("KleurVergrendeld", [](const C& c) { return const_cast<C&>(c).KleurVergrendeld(); },
                   &C::SetKleurVergrendeld)
          .Integer("KleurNietInGroep", [](const C& c) { return const_cast<C&>(c).KleurNietInGroep(); },
                   &C::SetKleurNietInGroep)
          .Integer("KleurTekort", [](const C& c) { return const_cast<C&>(c).KleurTekort(); }, &C::SetKleurTekort)
          .Integer("KleurTochIngegeven", [](const C& c) { return const_cast<C&>(c).KleurTochIngegeven(); },
                   &C::SetKleurTochIngegeven)
          .ObjectList("AfwezigCodes", &C::AfwezigCodes)
          .ObjectList("TypeBeoordelingen", &C::TypeBeoordelingen)
          .ObjectList("Colors", &C::Colors)
          .Integer("RowHeight", &C::RowHeight, &C::SetRowHeight)
          .Enumeration("LeerlingSort", {"lsNaam", "lsNummer"}, &C::LeerlingSort, &C::SetLeerlingSort);
  return table;
}

// The configuration owns the three code lists, and each list is told this configuration is its
// owner.
TConfiguratie::TConfiguratie(TtiObject* owner)
    : TBaseObject(owner),
      afwezigCodes_(std::make_unique<TAfwezigCodeList>(this)),
      typeBeoordelingen_(std::make_unique<TTypeBeoordelingList>(this)),
      colors_(std::make_unique<TKleurList>(this)) {}

TConfiguratie::~TConfiguratie() = default;

// Maps indexes 1 to 8 to fixed colour codes. Index 0 and any index outside 0 to 8 map to the first
// entry. For example, 4 gives "RAPPU" and 9 falls back like 0.
const char* TConfiguratie::KleurCode(int index) {
  static const char* const codes[] = {"", "TRIM1", "TRIM2", "TRIM3", "RAPPU", "VERGR", "NIETG", "TEKO", "INGG"};
  return index >= 0 && index <= 8 ? codes[index] : "";
}

// A missing code is created on demand. It gets the code as both code and description, and the
// colour -1. InitNew runs only in local mode, so in remote mode the entry is not initialised as
// new.
TKleur* TConfiguratie::FindKleur(const std::string& code) {
  if (TCodeKleur* found = colors_->FindByCode(code)) return static_cast<TKleur*>(found);
  TKleur* kleur = colors_->AddKleur(!GRemoteMode);
  kleur->SetCode(code);
  kleur->SetOmschrijving(code);
  kleur->SetKleur(-1);
  return kleur;
}

// Because of FindKleur, reading a colour whose code is not yet in the list adds an entry for it
// and returns -1.
int TConfiguratie::GetKleur(int index) { return FindKleur(KleurCode(index))->Kleur(); }

// The configuration is marked dirty on every call, even when the colour did not change.
void TConfiguratie::SetKleur(int index, int kleur) {
  FindKleur(KleurCode(index))->SetKleur(kleur);
  MarkDirty();
}

// Setting the same value leaves the dirty state alone.
void TConfiguratie::SetRowHeight(int v) {
  if (v == rowHeight_) return;
  rowHeight_ = v;
  MarkDirty();
}

// Setting the same value leaves the dirty state alone.
void TConfiguratie::SetLeerlingSort(TLeerlingSort v) {
  if (v == leerlingSort_) return;
  leerlingSort_ = v;
  MarkDirty();
}

// Local mode uses the inherited read. Remote mode runs the LoadConfiguratie group.
void TConfiguratie::ReadThis(const std::string& connection, const std::string& layer) {
  if (!GRemoteMode) {
    inherited::ReadThis(connection, layer);
    return;
  }
  GTIOPFManager().VisitorExecute("LoadConfiguratie", this, connection, layer);
}

// Always runs the SaveConfiguratie visitor group. Unlike ReadThis, there is no local-mode
// fallback.
void TConfiguratie::Save(const std::string& connection, const std::string& layer) {
  GTIOPFManager().VisitorExecute("SaveConfiguratie", this, connection, layer);
}

// Runs with no connection or layer given.
void TConfiguratie::SaveAllConfiguratie() { GTIOPFManager().VisitorExecute("SaveAllConfiguratie", this); }

// ---------------------------------------------------------------- report periods

const TtiPropertyTable& TRapportPeriode::ClassProperties() {
  // The Code and Omschrijving limits (10 and 50) are the same ones IsValid checks.
  static const TtiPropertyTable table =
      tiProperties<TRapportPeriode>()
          .Integer("PE_ID", &TRapportPeriode::PE_ID, &TRapportPeriode::SetPE_ID)
          .Text("Code", &TRapportPeriode::Code, &TRapportPeriode::SetCode, 10)
          .Text("Omschrijving", &TRapportPeriode::Omschrijving, &TRapportPeriode::SetOmschrijving, 50);
  return table;
}

// Setting the same value does not mark the period dirty.
void TRapportPeriode::SetPE_ID(int v) {
  if (v == peId_) return;
  peId_ = v;
  MarkDirty();
}

void TRapportPeriode::SetCode(const std::string& v) {
  if (v == code_) return;
  code_ = v;
  MarkDirty();
}

void TRapportPeriode::SetOmschrijving(const std::string& v) {
  if (v == omschrijving_) return;
  omschrijving_ = v;
  MarkDirty();
}

// Unlike the other IsValid methods, this one does not clear the list. Any errors already in it
// therefore also make it return false.
bool TRapportPeriode::IsValid(TtiObjectErrors& errors) const {
  CheckNotEmpty(code_, "Code", errors);
  CheckNotEmpty(omschrijving_, "Omschrijving", errors);
  CheckMaxLength(code_, "Code", errors, 10);
  CheckMaxLength(omschrijving_, "Omschrijving", errors, 50);
  return errors.Count() == 0;
}

// Assigns the fields directly, not through the setters, so nothing is marked dirty.
void TRapportPeriode::CopyFrom(const TRapportPeriode& other) {
  peId_ = other.peId_;
  code_ = other.code_;
  omschrijving_ = other.omschrijving_;
}

const TtiPropertyTable& TReferenceCount::ClassProperties() {
  // A single Count property that persistence reads and writes. The NoServerReferences check rests
  // on it.
  static const TtiPropertyTable table =
      tiProperties<TReferenceCount>().Integer("Count", &TReferenceCount::Count, &TReferenceCount::SetCount);
  return table;
}

}  // namespace notilo
