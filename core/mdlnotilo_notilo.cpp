// The gradebook, pupils and memberships, and what every model class shares.
#include <cmath>
#include <limits>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/regional.h"
#include "base/textutil.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_internal.h"
#include "opf/log.h"
#include "opf/tipersistence.h"

namespace notilo {

// Starts in remote mode. RunRemote, RunListRemote and the other Read/Save paths in this file check
// this flag to choose between server visitors and the inherited persistence.
bool GRemoteMode = true;

namespace {

// A function-local static owns the single current gradebook and is created on first use.
std::unique_ptr<TNotilo>& CurrentNotilo() {
  static std::unique_ptr<TNotilo> notilo;
  return notilo;
}

// The model installs its save hook when the program loads.
const bool kHookInstalled = (InstallNotiloSaveHook(), true);

}  // namespace

// Every model error in these files is raised as ENotilo.
void RaiseNotiloError(const std::string& message) { throw ENotilo(message); }

// Returns null while no gradebook is set.
TNotilo* GNotilo() { return CurrentNotilo().get(); }

// The old gradebook is destroyed first, so GNotilo() returns null while its destructor runs, and
// only then is the new one installed.
void SetGNotilo(std::unique_ptr<TNotilo> notilo) {
  CurrentNotilo().reset();
  CurrentNotilo() = std::move(notilo);
}

// The object argument is ignored. Any save through the hook stamps the current gradebook's use
// count, if one is open.
void UpdateNotiloUseCount(TBaseObject*) {
  if (GNotilo() != nullptr) GNotilo()->UpdateUseCount();
}

void InstallNotiloSaveHook() { BeforeSaveHook = UpdateNotiloUseCount; }

// Names are held as UTF-8, so they are converted before the key is made.
std::string SearchKey(const std::string& text) { return MakeSearchKey(text, true); }

// Strips the leading spaces the formatter adds. A result made only of spaces becomes empty.
std::string FormatPunt(TFixed value) {
  std::string text = value.Format(RegionalSettings());
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Both the pending (posDelete) and the completed (posDeleted) delete states count as deleted.
bool IsDeletedState(const TtiObject& obj) {
  return obj.ObjectState() == posDelete || obj.ObjectState() == posDeleted;
}

// Indexes the table directly with the enumeration value. The names match the ones in TBron's
// property table.
const char* BronTypeToStr(TBronType value) {
  static const char* const names[] = {"btOnbekend", "btMijnleerlingen", "btRapport", "btLesverdeling",
                                      "btKlastitularis"};
  return names[value];
}

// Indexes the table directly with the enumeration value. The names match the ones in TBron's
// property table.
const char* BronSubTypeToStr(TBronSubType value) {
  static const char* const names[] = {"bstOnbekend", "bstKlas",         "bstKlasgroep",   "bstLesEenheid",
                                      "bstPeriode",  "bstIngerichtVak", "bstVakOnderdeel"};
  return names[value];
}

// ---------------------------------------------------------------- base

int64_t TBaseWithIDObject::GetID() const {
  // Returns -1 when the OID does not read as a 64-bit integer.
  int64_t value = 0;
  return OID().TryAsInt64(value) ? value : -1;
}

// Returns false in local mode, so the caller falls back to its inherited persistence.
bool TBaseWithIDObject::RunRemote(const char* group, const std::string& connection, const std::string& layer) {
  if (!GRemoteMode) return false;
  GTIOPFManager().VisitorExecute(group, this, connection, layer);
  return true;
}

using namespace detail_model;

// ---------------------------------------------------------------- pupils

const TtiPropertyTable& TPersoon::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TPersoon>()
                                            .Text("Naam", &TPersoon::Naam, &TPersoon::SetNaam)
                                            .Text("Voornaam", &TPersoon::Voornaam, &TPersoon::SetVoornaam)
                                            .DateTime("Geboortedatum", &TPersoon::Geboortedatum, &TPersoon::SetGeboortedatum)
                                            .Enumeration("Geslacht", {"man", "vrouw"}, &TPersoon::Geslacht, &TPersoon::SetGeslacht);
  return table;
}

// A date after today, or a negative date, is rejected. The StamboekNummer may be empty, but if
// given it must parse as an integer and be at most 7 characters.
bool TPersoon::IsValid(TtiObjectErrors& errors) const {
  errors.Clear();
  CheckNotEmpty(naam_, "Naam", errors);
  CheckNotEmpty(voornaam_, "VoorNaam", errors);
  if (geboortedatum_ > Today()) errors.AddError("GeboorteDatum", "Geboortedatum ligt in de toekomst");
  if (geboortedatum_ < 0) errors.AddError("GeboorteDatum", "Geboortedatum ligt te ver in het verleden");
  int number;
  if (!stamboekNummer_.empty() && !TryStrToInt(stamboekNummer_, number))
    errors.AddError("StamboekNummer", "Stamboeknummer kan alleen numeriek zijn");
  CheckMaxLength(naam_, "Naam", errors, 50);
  CheckMaxLength(voornaam_, "Voornaam", errors, 30);
  CheckMaxLength(stamboekNummer_, "StamboekNummer", errors, 7);
  return errors.Count() == 0;
}

void TPersoon::Save(const std::string& connection, const std::string& layer) {
  // Pupils come from the administration and are never written to the server.
  if (GRemoteMode) return;
  inherited::Save(connection, layer);
}

const TtiPropertyTable& TLeerling::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TLeerling>()
                                            .Text("StamboekNummer", &TLeerling::StamboekNummer, &TLeerling::SetStamboekNummer)
                                            .Integer("LL_ID", &TLeerling::LL_ID, &TLeerling::SetLL_ID);
  return table;
}

// A pupil's memberships are kept in its own list, next to the gradebook-wide membership list.
TLeerling::TLeerling(TtiObject* owner) : TPersoon(owner), leden_(std::make_unique<TLidList>(this, false)) {}

// Clears each membership's pupil pointer, so the TLid destructor skips DetachLid on this pupil.
TLeerling::~TLeerling() {
  for (TtiObject* item : *leden_) static_cast<TLid*>(item)->leerling_ = nullptr;
}

// Adds the membership only if it is not already listed. The back pointer is always set.
void TLeerling::AttachLid(TLid* lid) {
  if (leden_->IndexOf(lid) < 0) leden_->Add(static_cast<TtiObject*>(lid));
  lid->leerling_ = this;
}

void TLeerling::DetachLid(TLid* lid) {
  if (leden_->IndexOf(lid) >= 0) leden_->Remove(lid);
  lid->leerling_ = nullptr;
}

// Reuses the pupil's membership for this group if there is one. Otherwise it creates one in the
// gradebook-wide list, gives it the next OID, and links both sides through the setters. Throws
// when no gradebook is open. Returns true only when a membership was created.
bool TLeerling::AddToGroep(TGroep* groep, TDateTime van) {
  TLid* lid = leden_->FindByGroep(groep);
  bool created = false;
  if (lid == nullptr) {
    TNotilo* notilo = GNotilo();
    if (notilo == nullptr) RaiseNotiloError("Er is geen notilo geopend");
    // Created without InitNew. The OID is assigned explicitly on the next line.
    lid = notilo->Leden()->AddLid(false);
    GTIOPFManager().DefaultOIDGenerator().AssignNextOID(lid->OID());
    lid->SetGroep(groep);
    lid->SetLeerling(this);
    created = true;
  }
  // The start is rounded to a whole day. For example, 45000.6 becomes 45001. A day of 0, including
  // any value that rounds to 0, leaves the existing start unchanged.
  const double day = std::nearbyint(van);
  if (day != 0) lid->SetVan(day);
  return created;
}

std::unique_ptr<TLeerlingMemento> TLeerling::CreatePupilMemento() const {
  auto m = std::make_unique<TLeerlingMemento>();
  m->LL_ID = llId_;
  m->Geboortedatum = Geboortedatum();
  m->Geslacht = Geslacht();
  m->Naam = Naam();
  m->Voornaam = Voornaam();
  m->StamboekNummer = StamboekNummer();
  return m;
}

// Restores through the setters inside one update bracket.
void TLeerling::RestorePupilMemento(const TLeerlingMemento& memento) {
  BeginUpdate();
  SetLL_ID(memento.LL_ID);
  SetGeboortedatum(memento.Geboortedatum);
  SetGeslacht(memento.Geslacht);
  SetNaam(memento.Naam);
  SetVoornaam(memento.Voornaam);
  SetStamboekNummer(memento.StamboekNummer);
  // Inside the bracket, so observers hear the restore as one change.
  MarkDirty();
  EndUpdate();
}

// Delegates to TPersoon::Save, so in remote mode nothing is written.
void TLeerling::Save(const std::string& connection, const std::string& layer) { TPersoon::Save(connection, layer); }

TLeerling* TLeerlingList::GetItems(int i) const { return ItemAs<TLeerling>(i); }
TLeerling* TLeerlingList::FindByID(int64_t id) const { return FindInListByID<TLeerling>(*this, id); }
TLeerling* TLeerlingList::AddLeerling(bool createNew) { return AddNewItem<TLeerling>(*this, createNew); }

// New pupils never get InitNew, in either mode. Only the OID is set.
TLeerling* TLeerlingList::FindOrAdd(int64_t id) {
  if (TLeerling* found = FindByID(id)) return found;
  TLeerling* leerling = AddLeerling(false);
  leerling->OID().SetAsInt64(id);
  return leerling;
}

void TLeerlingList::Read(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("ReadLeerlingList", this, connection, layer)) inherited::Read(connection, layer);
}

// ---------------------------------------------------------------- memberships

bool TLid::InGroepOp(TDateTime datum) const {
  // Only whole days are compared. A van or tot of 0 means that side is open. For example, van
  // 100.7 with datum 100.2 compares 100 with 100, so the pupil is in the group.
  const double dag = std::floor(datum);
  if (van_ != 0 && std::floor(van_) > dag) return false;
  if (tot_ != 0 && std::floor(tot_) < dag) return false;
  return true;
}

const TtiPropertyTable& TLid::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TLid>()
                                            .Integer("LB_ID", &TLid::LB_ID, &TLid::SetLB_ID)
                                            .Integer("KL_ID", &TLid::KL_ID, &TLid::SetKL_ID)
                                            .Text("Klas", &TLid::Klas, &TLid::SetKlas, 10)
                                            .Integer("KlasNummer", &TLid::KlasNummer, &TLid::SetKlasNummer)
                                            .Integer("InstellingID", &TLid::InstellingID, &TLid::SetInstellingID)
                                            .DateTime("Van", &TLid::Van, &TLid::SetVan)
                                            .DateTime("Tot", &TLid::Tot, &TLid::SetTot)
                                            .Boolean("Verbergen", &TLid::Verbergen, &TLid::SetVerbergen)
                                            .Boolean("Tonen", &TLid::Tonen, &TLid::SetTonen);
  return table;
}

// Unlinks from both sides. The group and pupil destructors clear these pointers first, so a dying
// owner is never touched.
TLid::~TLid() {
  if (leerling_ != nullptr) leerling_->DetachLid(this);
  if (groep_ != nullptr) groep_->DetachLid(this);
}

// Setting the same group does nothing. Otherwise the membership leaves the old group before it
// joins the new one, and is marked dirty.
void TLid::SetGroep(TGroep* groep) {
  if (groep == groep_) return;
  if (groep_ != nullptr) groep_->DetachLid(this);
  groep_ = groep;
  if (groep != nullptr) groep->AttachLid(this);
  MarkDirty();
}

// Setting the same pupil does nothing. Otherwise the membership leaves the old pupil before it
// joins the new one, and is marked dirty.
void TLid::SetLeerling(TLeerling* leerling) {
  if (leerling == leerling_) return;
  if (leerling_ != nullptr) leerling_->DetachLid(this);
  leerling_ = leerling;
  if (leerling != nullptr) leerling->AttachLid(this);
  MarkDirty();
}

// A membership needs both a pupil and a group.
bool TLid::IsValid(TtiObjectErrors& errors) const {
  errors.Clear();
  CheckAssigned(leerling_, "Leerling", errors);
  CheckAssigned(groep_, "Groep", errors);
  CheckMaxLength(klas_, "Klas", errors, 10);
  return errors.Count() == 0;
}

void TLid::Save(const std::string& connection, const std::string& layer) {
  if (!RunRemote("SaveLid", connection, layer)) inherited::Save(connection, layer);
}

std::unique_ptr<TLidMemento> TLid::CreateLidMemento() const {
  auto m = std::make_unique<TLidMemento>();
  m->LB_ID = lbId_;
  m->Tonen = tonen_;
  m->Tot = tot_;
  m->Van = van_;
  m->Verbergen = verbergen_;
  return m;
}

// Assigns the fields directly, without setters, then marks the membership dirty once. The group
// and pupil links are not part of the memento.
void TLid::RestoreLidMemento(const TLidMemento& memento) {
  lbId_ = memento.LB_ID;
  tonen_ = memento.Tonen;
  tot_ = memento.Tot;
  van_ = memento.Van;
  verbergen_ = memento.Verbergen;
  MarkDirty();
}

TLid* TLidList::GetItems(int i) const { return ItemAs<TLid>(i); }
TLid* TLidList::FindByID(int64_t id) const { return FindInListByID<TLid>(*this, id); }

// Scans from the back, so the last matching membership wins.
TLid* TLidList::FindByGroep(const TGroep* groep) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItems(i)->Groep() == groep) return GetItems(i);
  return nullptr;
}

TLid* TLidList::FindByLeerling(const TLeerling* leerling) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItems(i)->Leerling() == leerling) return GetItems(i);
  return nullptr;
}

// Skips memberships with no pupil, and matches on the pupil's LL_ID.
TLid* TLidList::FindByLL_ID(int llId) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TLid* lid = GetItems(i);
    if (lid->Leerling() != nullptr && lid->Leerling()->LL_ID() == llId) return lid;
  }
  return nullptr;
}

TLid* TLidList::AddLid(bool createNew) { return AddNewItem<TLid>(*this, createNew); }

// Created without InitNew. Only the OID is set.
TLid* TLidList::FindOrAdd(int64_t id) {
  if (TLid* found = FindByID(id)) return found;
  TLid* lid = AddLid(false);
  lid->OID().SetAsInt64(id);
  return lid;
}

void TLidList::Read(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("ReadLidList", this, connection, layer)) inherited::Read(connection, layer);
}

// ---------------------------------------------------------------- gradebook

const TtiPropertyTable& TNotilo::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TNotilo>()
          .Integer("Schooljaar", &TNotilo::Schooljaar, &TNotilo::SetSchooljaar)
          .Text("Name", &TNotilo::Name, &TNotilo::SetName)
          .Object("Configuratie", &TNotilo::Configuratie)
          .ObjectList("Leerlingen", &TNotilo::Leerlingen)
          .ObjectList("Groepen", &TNotilo::Groepen)
          .ObjectList("Punten", &TNotilo::Punten)
          .ObjectList("Leden", &TNotilo::Leden)
          .ObjectList("Bronnen", &TNotilo::Bronnen)
          .Integer("Versie", &TNotilo::Versie, &TNotilo::SetVersie)
          .Integer("UseCount", &TNotilo::UseCount, &TNotilo::SetUseCount);
  return table;
}

// The gradebook owns the configuration and the five global lists, each created with this gradebook
// as owner.
TNotilo::TNotilo(TtiObject* owner)
    : TBaseWithIDObject(owner),
      configuratie_(std::make_unique<TConfiguratie>(this)),
      leerlingen_(std::make_unique<TGlobalLeerlingList>(this)),
      groepen_(std::make_unique<TGlobalGroepList>(this)),
      punten_(std::make_unique<TGlobalPuntList>(this)),
      leden_(std::make_unique<TGlobalLidList>(this)),
      bronnen_(std::make_unique<TGlobalBronList>(this)) {
  // Whatever order the program's modules start in, a gradebook has its hook.
  if (!BeforeSaveHook) InstallNotiloSaveHook();
  // The configuration starts in posPK rather than as a new object.
  configuratie_->SetObjectState(posPK);
}

// The configuration goes first, then points, then memberships, before pupils and groups.
TNotilo::~TNotilo() {
  // Memberships leave their pupils and groups, so they die before both.
  configuratie_.reset();
  punten_.reset();
  leden_.reset();
  leerlingen_.reset();
  groepen_.reset();
  bronnen_.reset();
}

// Takes ownership. Passing the current pointer does nothing. Passing null leaves no configuration
// but still marks the gradebook dirty.
void TNotilo::SetConfiguratie(std::unique_ptr<TConfiguratie> configuratie) {
  if (configuratie.get() == configuratie_.get()) return;
  configuratie_ = std::move(configuratie);
  if (configuratie_) configuratie_->SetOwner(this);
  MarkDirty();
}

// The stamp counts minutes in a calendar where each month has 31 days (44640 = 31·1440) and each
// year has 12 such months (535680). For example, y=1, m=1, day=1, h=0, n=0 gives 581760. The
// 64-bit result is truncated to 32 bits.
int TNotilo::UseCountOf(TDateTime now) {
  const TDateTime d = now - EncodeDate(2000, 1, 1);
  int y, m, day, h, n, s, ms;
  DecodeDate(d, y, m, day);
  DecodeTime(d, h, n, s, ms);
  const int64_t stamp = int64_t(y) * 535680 + int64_t(m) * 44640 + int64_t(day) * 1440 + int64_t(h) * 60 + n;
  return static_cast<int>(static_cast<uint32_t>(stamp));
}

// Stamps the current time. The save hook calls this before each save.
void TNotilo::UpdateUseCount() { SetUseCount(UseCountOf(Now())); }

// Remote mode runs LoadNotilo. Local mode uses the inherited read.
void TNotilo::ReadThis(const std::string& connection, const std::string& layer) {
  if (!RunRemote("LoadNotilo", connection, layer)) inherited::ReadThis(connection, layer);
}

// Remote mode runs SaveNotilo. Local mode uses the inherited save.
void TNotilo::Save(const std::string& connection, const std::string& layer) {
  if (!RunRemote("SaveNotilo", connection, layer)) inherited::Save(connection, layer);
}

}  // namespace notilo
