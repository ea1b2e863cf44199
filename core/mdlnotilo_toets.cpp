// Test columns and the column list.
#include "base/format.h"
#include "base/textutil.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_internal.h"
#include "opf/log.h"

namespace notilo {

using namespace detail_model;

namespace {

// Joins the codes with commas and no spaces, so columns "B1" and "B2" give "B1,B2"; an empty list
// gives an empty string. The result is used only in messages.
std::string JoinCodes(const std::vector<TBerekenToets*>& toetsen) {
  std::string codes;
  for (const TBerekenToets* t : toetsen) {
    if (!codes.empty()) codes += ",";
    codes += t->Code();
  }
  return codes;
}

}  // namespace

const TtiPropertyTable& TBaseToets::ClassProperties() {
  using C = TBaseToets;
  // The table is built on the first call and shared by every instance. The lengths 10 and 80 match
  // GetFieldBounds and IsValid. PuntBron has only a getter, so it is read-only here.
  static const TtiPropertyTable table =
      tiProperties<C>()
          .Enumeration("PuntBron", {"pbOnbekend", "pbIngegeven", "pbBerekend"}, &C::GetPuntBron)
          .Boolean("Genormeerd", &C::Genormeerd, &C::SetGenormeerd)
          .Text("Code", &C::Code, &C::SetCode, 10)
          .Text("Omschrijving", &C::Omschrijving, &C::SetOmschrijving, 80)
          .Integer("AangemaaktDoor", &C::AangemaaktDoor, &C::SetAangemaaktDoor)
          .DateTime("PublicatieDatum", &C::PublicatieDatum, &C::SetPublicatieDatum)
          .DateTime("Datum", &C::Datum, &C::SetDatum)
          .Fixed("Maximum", &C::Maximum, [](C& c, TFixed v) { c.SetMaximum(v); })
          .Object("TypeBeoordeling", &C::TypeBeoordeling, &C::SetTypeBeoordeling)
          .DateTime("SynchronisatieOp", &C::SynchronisatieOp, &C::SetSynchronisatieOp)
          .Boolean("SynchronisatieNodig", &C::SynchronisatieNodig, &C::SetSynchronisatieNodig);
  return table;
}

TBaseToets::~TBaseToets() { TellGroepColumnsChanged(); }

void TBaseToets::TellGroepColumnsChanged() {
  // Skipped while the group is being destroyed, so a group freeing its columns is not called back.
  if (groep_ != nullptr && !groep_->Destroying()) groep_->ColumnsChanged();
}

void TBaseToets::SetGroep(TGroep* v) {
  if (v == groep_) return;
  // The first call reaches the group being left and the second the group being joined; a null
  // group on either side makes that call do nothing.
  TellGroepColumnsChanged();
  groep_ = v;
  TellGroepColumnsChanged();
  MarkDirty();
}

void TBaseToets::SetVak(TVak* v) {
  if (v == vak_) return;
  vak_ = v;
  TellGroepColumnsChanged();
  MarkDirty();
}

void TBaseToets::SetCode(const std::string& code) {
  if (code == code_) return;
  // Formulas refer to columns by code, so a column used by a non-deleted calculated column of the
  // same group and subject cannot be renamed. The error then lists those columns, for example
  // "B1,B2".
  if (groep_ != nullptr) {
    std::vector<TBerekenToets*> dependents;
    FindDependentToetsen(dependents);
    if (!dependents.empty())
      RaiseNotiloError(
          "De korte omschrijving kan niet meer gewijzigd worden,\r\n"
          "deze wordt reeds gebruikt in de formule van berekeningskolom:\r\n" +
          JoinCodes(dependents));
  }
  // Only the single quote is rejected here; a space is caught later by IsValid.
  if (!code.empty() && code.find('\'') != std::string::npos)
    RaiseNotiloError("De code bevat ongeldige karakters.\r\nAlleen letters en cijfers zijn toegestaan.");
  code_ = code;
  TellGroepColumnsChanged();
  MarkDirty();
}

void TBaseToets::SetMaximum(TFixed value) { SetField(maximum_, value); }

// Unlike MarkDirty, this counts only a recorded change, so the kept values of calculated points
// stay valid.
void TBaseToets::MarkDirtyKeepingValues() {
  SetDirtyState();
  CountRecordedChange();
  NotifyObservers(noChanged);
}

void TBaseToets::CountStateChange(TPerObjectState from, TPerObjectState to) {
  const auto deleted = [](TPerObjectState state) { return state == posDelete || state == posDeleted; };
  // For example, posClean to posDirty keeps the deleted-ness and only records the change. posClean
  // to posDelete flips it and counts as a full change, because a formula may read the deletion.
  if (deleted(from) == deleted(to))
    CountRecordedChange();
  else
    CountChange();
}

// Leaves `value` untouched and reports no value; TBerekenToets overrides this.
bool TBaseToets::CalculatePunt(std::unique_ptr<TPuntValue>&, TLeerling*) { return false; }

// TBerekenToets does not override this, so only entered columns can set a value type.
void TBaseToets::SetValueType(TValueType) { RaiseNotiloError("Punt type kan niet gezet worden"); }

std::unique_ptr<TBaseToetsMemento> TBaseToets::MementoClass() const { return std::make_unique<TBaseToetsMemento>(); }

// Synchronisation fields, group, subject and next column are not saved, so a restore leaves them
// as they are.
void TBaseToets::SaveToMemento(TBaseToetsMemento& m) const {
  m.Flags = flags_;
  m.Code = code_;
  m.Genormeerd = genormeerd_;
  m.Omschrijving = omschrijving_;
  m.Datum = datum_;
  m.Maximum = maximum_;
  m.TypeBeoordeling = typeBeoordeling_;
  m.PublicatieDatum = publicatieDatum_;
  m.AangemaaktDoor = aangemaaktDoor_;
}

std::unique_ptr<TBaseToetsMemento> TBaseToets::CreateToetsMemento() const {
  // MementoClass picks the concrete memento type and SaveToMemento fills it, so an entered column
  // gets a TIngaveToetsMemento with its extra fields.
  std::unique_ptr<TBaseToetsMemento> m = MementoClass();
  SaveToMemento(*m);
  return m;
}

void TBaseToets::RestoreBase(const TBaseToetsMemento& m) {
  flags_ = m.Flags;
  // Only a changed code tells the group. The other fields are written directly, and RestoreBase
  // does not mark dirty; its callers do.
  if (code_ != m.Code) {
    code_ = m.Code;
    TellGroepColumnsChanged();
  }
  genormeerd_ = m.Genormeerd;
  omschrijving_ = m.Omschrijving;
  datum_ = m.Datum;
  maximum_ = m.Maximum;
  typeBeoordeling_ = m.TypeBeoordeling;
  publicatieDatum_ = m.PublicatieDatum;
  aangemaaktDoor_ = m.AangemaaktDoor;
}

void TBaseToets::RestoreToetsMemento(const TBaseToetsMemento& memento) {
  // Writing the code directly skips SetCode's dependent and quote checks. The single MarkDirty
  // afterwards makes the whole restore one change.
  RestoreBase(memento);
  MarkDirty();
}

void TBaseToets::FindDependentToetsen(std::vector<TBerekenToets*>& list) const {
  // Cleared first, so the list ends empty when there is no group.
  list.clear();
  if (groep_ == nullptr) return;
  for (TtiObject* item : *groep_->Toetsen()) {
    auto* bereken = dynamic_cast<TBerekenToets*>(item);
    if (bereken == nullptr || bereken->Vak() != vak_ || bereken->Deleted()) continue;
    // DependsOn also follows other calculated columns, so indirect users are found too.
    if (bereken->DependsOn(this)) list.push_back(bereken);
  }
}

bool TBaseToets::CanDelete(std::string& reason) {
  reason.clear();
  std::vector<TBerekenToets*> dependents;
  FindDependentToetsen(dependents);
  if (dependents.empty()) return true;
  // With dependents B1 and B2 the reason reads "Er zijn nog 2 kolommen (B1,B2) gebaseerd op deze
  // kolom."; with only B1, the one-column text names B1.
  if (dependents.size() == 1)
    reason = Format("Er is nog een andere kolom (%s) gebaseerd op deze kolom.", dependents[0]->Code().c_str());
  else
    reason = Format("Er zijn nog %d kolommen (%s) gebaseerd op deze kolom.", static_cast<int>(dependents.size()),
                    JoinCodes(dependents).c_str());
  return false;
}

std::string TBaseToets::GetGemiddelde() const {
  TFixed average;
  // Points marked for deletion still count here. With no counted point the fixed text "0.0" is
  // returned.
  return Gemiddelde(average, false) ? FormatPunt(average) : "0.0";
}

bool TBaseToets::Gemiddelde(TFixed& average, bool skipDeleted) const {
  // Returns false and leaves `average` unchanged when there is no group or point list.
  if (groep_ == nullptr || groep_->Punten() == nullptr) return false;
  const TBasePuntList& punten = *groep_->Punten();
  TFixed sum;
  int64_t count = 0;
  // Example: a point of 6 held twice by the list and a point of 9 held once give a sum of 21 over
  // a count of 3, so the average is 7.
  for (TBasePunt* punt : puntReferrers_.punten_) {
    if (skipDeleted && IsDeletedState(*punt)) continue;
    if (punt->GetValueType() != vtNumerical || punt->IsEmpty() || punt->CurrentValue() == nullptr) continue;
    // A point counts once for every place the group's list gives it.
    const int places = punten.PlacesOf(punt);
    if (places == 0) continue;
    for (int i = 0; i < places; ++i) sum += punt->CurrentValue()->GetAsFloat();
    count += places;
  }
  if (count == 0) return false;
  average = sum / TFixed::FromInt(count);
  return true;
}

// Same limits as the property table and IsValid. Names are compared case-insensitively, and any
// other field gives 0.
int TBaseToets::GetFieldBounds(const std::string& fieldName) const {
  if (SameText(fieldName, "Code")) return 10;
  if (SameText(fieldName, "Omschrijving")) return 80;
  return 0;
}

void TBaseToets::DeletePunten() {
  if (groep_ == nullptr) return;
  // Every point in the group's list is checked. The static_cast relies on that list holding only
  // TBasePunt items.
  for (TtiObject* item : *groep_->Punten()) {
    auto* punt = static_cast<TBasePunt*>(item);
    if (punt->Toets() == this) punt->SetDeleted(true);
  }
}

void TBaseToets::SetDeleted(bool value) {
  // Undeleting and deleting twice do nothing, so points are marked only once.
  if (!value || Deleted()) return;
  // Never stored on the server: nothing to delete there.
  SetObjectState(NeverStored() ? posDeleted : posDelete);
  // The column's own state changes before its points are marked.
  DeletePunten();
}

// false sets the state to clean directly and leaves synchronisatieNodig_ set.
void TBaseToets::SetDirty(bool value) {
  if (value) {
    MarkDirty();
    synchronisatieNodig_ = true;
  } else {
    SetObjectState(posClean);
  }
}

bool TBaseToets::IsValid(TtiObjectErrors& errors) const {
  // Earlier errors are cleared, then every failed rule is collected rather than stopping at the
  // first.
  errors.Clear();
  CheckAssigned(vak_, "Vak", errors);
  CheckAssigned(groep_, "Groep", errors);
  CheckNotEmpty(code_, "Code", errors);
  CheckMaxLength(code_, "Code", errors, 10);
  CheckNotEmpty(omschrijving_, "Omschrijving", errors);
  CheckMaxLength(omschrijving_, "Omschrijving", errors, 80);
  if (code_.find(' ') != std::string::npos) errors.AddError("Code", "Code mag geen spatie bevatten");
  // FindByCode skips this column and deleted ones and compares codes case-insensitively, so "t1"
  // and "T1" clash within one group and subject.
  if (vak_ != nullptr && groep_ != nullptr && groep_->Toetsen()->FindByCode(vak_, code_, this) != nullptr)
    errors.AddError("Code", "Code komt reeds voor bij deze groep en dit vak");
  // Checked only from above, so 900 itself passes.
  if (maximum_ > TFixed::FromInt(900)) errors.AddError("Maximum", Format("Het maximum kan niet groter zijn dan %d", 900));
  if (typeBeoordeling_ == nullptr) errors.AddError("TypeBeoordeling", "Type beoordeling is verplicht");
  // A date of 0 counts as unset, so the order is checked only when both dates are given; equal
  // dates fail.
  if (publicatieDatum_ > 0 && datum_ > 0 && publicatieDatum_ <= datum_)
    errors.AddError("PublicatieDatum", "Publicatiedatum moet na datum liggen");
  return errors.Count() == 0;
}

void TBaseToets::Save(const std::string& connection, const std::string& layer) {
  // The inherited save runs only when RunRemote returns false.
  if (!RunRemote("SaveToets", connection, layer)) inherited::Save(connection, layer);
}

// ---------------------------------------------------------------- entered columns

const TtiPropertyTable& TIngaveToets::ClassProperties() {
  using C = TIngaveToets;
  static const TtiPropertyTable table =
      tiProperties<C>()
          .Enumeration("ValueType", {"vtUnknown", "vtNumerical", "vtCharacter", "vtSymbol"}, &C::GetValueType,
                       [](C& c, TValueType v) { c.SetValueType(v); })
          .Fixed("Gewenst", &C::Gewenst, &C::SetGewenst)
          .Text("Competenties", &C::Competenties, &C::SetCompetenties);
  return table;
}

void TIngaveToets::SetMaximum(TFixed value) {
  LogFmt(lsDebug, "Enter Setting maximum %f", value.ToDouble());
  if (value == Maximum()) return;
  // Half of the old maximum is taken before it changes, to tell whether gewenst still holds its
  // default. Example: with maximum 20 and gewenst 10, a new maximum of 30 moves gewenst to 15; a
  // gewenst of 12 would stay 12.
  const TFixed half = Maximum() / TFixed::FromInt(2);
  TBaseToets::SetMaximum(value);
  // A gewenst of 0 or less is also replaced. A negative maximum leaves gewenst alone.
  if (value >= TFixed() && (gewenst_ <= TFixed() || gewenst_ == half)) SetGewenst(value / TFixed::FromInt(2));
  LogFmt(lsDebug, "Exit Set maximum %f", value.ToDouble());
}

void TIngaveToets::SetGewenst(TFixed value) {
  LogFmt(lsDebug, "Enter Setting gewenst %f", value.ToDouble());
  if (value == gewenst_) return;
  gewenst_ = value;
  MarkDirty();
  LogFmt(lsDebug, "Exit Setting gewenst %f", value.ToDouble());
}

void TIngaveToets::SetValueType(TValueType type) {
  LogFmt(lsDebug, "Enter setvaluetype %d", static_cast<int>(type));
  if (type == valueType_) return;
  valueType_ = type;
  // Example: a new numeric column with maximum 0 gets maximum 10, and SetMaximum then sets gewenst
  // to 5 when gewenst is 0 or less.
  if (type == vtNumerical && Maximum() <= TFixed()) {
    LogFmt(lsDebug, "Max needs changing %f", Maximum().ToDouble());
    SetMaximum(TFixed::FromInt(10));
  }
  TellGroepColumnsChanged();
  MarkDirty();
  LogFmt(lsDebug, "Exit setvaluetype %d", static_cast<int>(type));
}

// True when there is no group or when the group's point list holds no point of this column.
bool TIngaveToets::HasNoPunten() const { return Groep() == nullptr || !Groep()->Punten()->HasToets(this); }

std::unique_ptr<TBaseToetsMemento> TIngaveToets::MementoClass() const { return std::make_unique<TIngaveToetsMemento>(); }

void TIngaveToets::SaveToMemento(TBaseToetsMemento& memento) const {
  TBaseToets::SaveToMemento(memento);
  // The cast relies on MementoClass having made a TIngaveToetsMemento, which CreateToetsMemento
  // ensures.
  auto& m = static_cast<TIngaveToetsMemento&>(memento);
  m.Gewenst = gewenst_;
  m.ValueType = valueType_;
  m.Competenties = competenties_;
}

void TIngaveToets::RestoreToetsMemento(const TBaseToetsMemento& memento) {
  // A plain base memento is accepted too; then the gewenst, value-type and competence fields keep
  // their values.
  if (auto* m = dynamic_cast<const TIngaveToetsMemento*>(&memento)) {
    gewenst_ = m->Gewenst;
    if (valueType_ != m->ValueType) {
      valueType_ = m->ValueType;
      TellGroepColumnsChanged();
    }
    competenties_ = m->Competenties;
  }
  RestoreBase(memento);
  MarkDirty();
}

bool TIngaveToets::IsValid(TtiObjectErrors& errors) const {
  // Its result is ignored, because the count below covers the base errors and these together.
  TBaseToets::IsValid(errors);
  if (valueType_ == vtUnknown) errors.AddError("ValueType", "Type quotering moet ingegeven zijn");
  if (gewenst_ > Maximum())
    errors.AddError("Gewenst", "Gewenste quotering mag niet groter zijn dan de maximum quotering.");
  return errors.Count() == 0;
}

// ---------------------------------------------------------------- column lists

TBaseToets* TBaseToetsList::GetItems(int i) const { return ItemAs<TBaseToets>(i); }
TBaseToets* TBaseToetsList::FindByID(int64_t id) const { return FindInListByID<TBaseToets>(*this, id); }

TBaseToets* TBaseToetsList::FindByCode(const TVak* vak, const std::string& code, const TBaseToets* except) const {
  // Searched from the end, so among several matches the column added last is returned.
  for (int i = Count() - 1; i >= 0; --i) {
    TBaseToets* t = GetItems(i);
    if (t->Vak() == vak && t != except && !t->Deleted() && SameText(t->Code(), code)) return t;
  }
  return nullptr;
}

void TBaseToetsList::AddVakToetsen(const TGroep* groep, const TVak* vak) {
  // Keeps the group's order and takes only columns of the given subject; each Add also calls
  // ColumnsChanged.
  for (TtiObject* item : *groep->Toetsen())
    if (static_cast<TBaseToets*>(item)->Vak() == vak) Add(item);
}

void TBaseToetsList::Read(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("ReadToetsList", this, connection, layer)) inherited::Read(connection, layer);
}

void TBaseToetsList::ColumnsChanged() {
  // Only a list that a live group owns, and that owns its columns, passes the change on. A list
  // filled by Build, which must not own columns, stays silent.
  if (auto* groep = dynamic_cast<TGroep*>(Owner()); groep != nullptr && OwnsObjects() && !groep->Destroying())
    groep->ColumnsChanged();
}

int TBaseToetsList::Add(std::unique_ptr<TtiObject> item) {
  // Each list change tells the group only after the inherited operation, so the group sees the
  // list in its new state.
  const int index = inherited::Add(std::move(item));
  ColumnsChanged();
  return index;
}

int TBaseToetsList::Add(TtiObject* item) {
  const int index = inherited::Add(item);
  ColumnsChanged();
  return index;
}

void TBaseToetsList::Delete(int index) {
  inherited::Delete(index);
  ColumnsChanged();
}

int TBaseToetsList::Remove(TtiObject* item) {
  const int index = inherited::Remove(item);
  ColumnsChanged();
  return index;
}

std::unique_ptr<TtiObject> TBaseToetsList::Extract(TtiObject* item) {
  auto result = inherited::Extract(item);
  ColumnsChanged();
  return result;
}

}  // namespace notilo
