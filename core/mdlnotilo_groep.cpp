// Groups, subjects and sources.
#include "base/textutil.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_internal.h"
#include "opf/log.h"

namespace notilo {

using namespace detail_model;

// ---------------------------------------------------------------- sources

const TtiPropertyTable& TBron::ClassProperties() {
  // The Code and Omschrijving limits (20 and 100) are the same ones IsValid checks.
  static const TtiPropertyTable table =
      tiProperties<TBron>()
          .Integer("BronID", &TBron::BronID, &TBron::SetBronID)
          .Enumeration("BronType", {"btOnbekend", "btMijnleerlingen", "btRapport", "btLesverdeling", "btKlastitularis"},
                       &TBron::BronType, &TBron::SetBronType)
          .Enumeration("BronSubType",
                       {"bstOnbekend", "bstKlas", "bstKlasgroep", "bstLesEenheid", "bstPeriode", "bstIngerichtVak",
                        "bstVakOnderdeel"},
                       &TBron::BronSubType, &TBron::SetBronSubType)
          .Text("Code", &TBron::Code, &TBron::SetCode, 20)
          .Text("Omschrijving", &TBron::Omschrijving, &TBron::SetOmschrijving, 100)
          .Integer("InstellingID", &TBron::InstellingID, &TBron::SetInstellingID);
  return table;
}

// Walks up the owner chain to the first TNotilo ancestor and removes this source from that
// gradebook's global list, so the list does not keep a pointer to a destroyed object. The walk
// stops at that ancestor even if the source is not listed there. If no ancestor is a TNotilo,
// nothing is removed.
TBron::~TBron() {
  for (TtiObject* holder = Owner(); holder != nullptr; holder = holder->Owner()) {
    if (auto* notilo = dynamic_cast<TNotilo*>(holder)) {
      TGlobalBronList* all = notilo->Bronnen();
      if (all != nullptr && all->IndexOf(this) >= 0) all->Remove(this);
      return;
    }
  }
}

// A BronID of -1 means no source ID. Both unknown enumeration values are rejected, and Code may be
// empty.
bool TBron::IsValid(TtiObjectErrors& errors) const {
  errors.Clear();
  if (bronId_ == -1) errors.AddError("BronID", "Geen bron ID");
  if (bronType_ == btOnbekend) errors.AddError("BronType", "Onbekend brontype");
  if (bronSubType_ == bstOnbekend) errors.AddError("BronSubType", "Onbekend bronsubtype");
  CheckNotEmpty(omschrijving_, "Omschrijving", errors);
  CheckMaxLength(code_, "Code", errors, 20);
  CheckMaxLength(omschrijving_, "Omschrijving", errors, 100);
  return errors.Count() == 0;
}

// Remote mode runs SaveBron. Local mode uses the inherited save.
void TBron::Save(const std::string& connection, const std::string& layer) {
  if (!RunRemote("SaveBron", connection, layer)) inherited::Save(connection, layer);
}

// allowed_ keeps the subtypes this list accepts. ownsObjects goes to the base list.
TBronList::TBronList(TtiObject* owner, bool ownsObjects, TBronSubTypes allowed)
    : TBaseObjectList(owner, ownsObjects), allowed_(allowed) {}

TBron* TBronList::GetItems(int i) const { return ItemAs<TBron>(i); }
TBron* TBronList::FindByID(int64_t id) const { return FindInListByID<TBron>(*this, id); }

// Scans from the back, so with duplicate BronIDs the last one wins. Returns -1 when none matches.
int TBronList::IndexOfBronID(int bronId) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItems(i)->BronID() == bronId) return i;
  return -1;
}

TBron* TBronList::FindByBronID(int bronId) const {
  const int i = IndexOfBronID(bronId);
  return i < 0 ? nullptr : GetItems(i);
}

// Observers are notified after the item is added, so views see the new source.
TBron* TBronList::AddBron(bool createNew) {
  TBron* bron = AddNewItem<TBron>(*this, createNew);
  NotifyObservers();
  return bron;
}

// The lookup is by OID. A new source gets both its BronID (narrowed to int) and its OID from id.
// For example, 42 gives BronID 42 and OID "42", which a later FindByID(42) finds again. InitNew
// runs only in local mode.
TBron* TBronList::FindOrAdd(int64_t id) {
  if (TBron* found = FindByID(id)) return found;
  TBron* bron = AddBron(!GRemoteMode);
  bron->SetBronID(static_cast<int>(id));
  bron->OID().SetAsInt64(id);
  return bron;
}

void TBronList::Read(const std::string& connection, const std::string& layer) {
  // In remote mode the gradebook-wide source list is not read at all, only logged at debug level.
  // Other source lists are still read.
  if (GRemoteMode && Is<TGlobalBronList>()) {
    Log("GlobalBronlist wordt niet ingelezen", lsDebug);
    return;
  }
  if (!RunListRemote("ReadBronList", this, connection, layer)) inherited::Read(connection, layer);
}

// The whole list is saved through the same SaveBron group a single source uses.
void TBronList::Save(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("SaveBron", this, connection, layer)) inherited::Save(connection, layer);
}

// ---------------------------------------------------------------- subjects

const TtiPropertyTable& TVak::ClassProperties() {
  // The Naam, Code and PubliekeOmschrijving limits (50, 10, 50) are the same ones IsValid checks.
  static const TtiPropertyTable table = tiProperties<TVak>()
                                            .Integer("IV_ID", &TVak::IV_ID, &TVak::SetIV_ID)
                                            .Text("Naam", &TVak::Naam, &TVak::SetNaam, 50)
                                            .Text("Code", &TVak::Code, &TVak::SetCode, 10)
                                            .Text("PubliekeOmschrijving", &TVak::PubliekeOmschrijving,
                                                  &TVak::SetPubliekeOmschrijving, 50)
                                            .ObjectList("Bronnen", &TVak::Bronnen);
  return table;
}

// A subject's own sources accept only the bstIngerichtVak subtype.
TVak::TVak(TtiObject* owner)
    : TBaseWithIDObject(owner), bronnen_(std::make_unique<TBronList>(this, true, TBronSubTypes{bstIngerichtVak})) {}

TVak::~TVak() = default;

// Code and Naam are required. PubliekeOmschrijving may be empty, but is limited to 50 characters.
bool TVak::IsValid(TtiObjectErrors& errors) const {
  errors.Clear();
  CheckNotEmpty(code_, "Code", errors);
  CheckMaxLength(code_, "Code", errors, 10);
  CheckNotEmpty(naam_, "Naam", errors);
  CheckMaxLength(naam_, "Naam", errors, 50);
  CheckMaxLength(publiekeOmschrijving_, "PubliekeOmschrijving", errors, 50);
  return errors.Count() == 0;
}

void TVak::Save(const std::string& connection, const std::string& layer) {
  if (!RunRemote("SaveVak", connection, layer)) inherited::Save(connection, layer);
}

// Copies the four stored fields. The caller owns the memento.
std::unique_ptr<TVakMemento> TVak::CreateVakMemento() const {
  auto m = std::make_unique<TVakMemento>();
  m->Code = code_;
  m->IV_ID = ivId_;
  m->Naam = naam_;
  m->PubliekeOmschrijving = publiekeOmschrijving_;
  return m;
}

// Unlike the TCodeKleur restore, this assigns the fields directly, without setters or an update
// bracket, and then marks the subject dirty once.
void TVak::RestoreVakMemento(const TVakMemento& memento) {
  code_ = memento.Code;
  ivId_ = memento.IV_ID;
  naam_ = memento.Naam;
  publiekeOmschrijving_ = memento.PubliekeOmschrijving;
  MarkDirty();
}

TVak* TVakList::GetItems(int i) const { return ItemAs<TVak>(i); }
TVak* TVakList::FindByID(int64_t id) const { return FindInListByID<TVak>(*this, id); }

// Case-insensitive, scanning from the back, so the last matching subject wins.
TVak* TVakList::FindByCode(const std::string& code) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (SameText(GetItems(i)->Code(), code)) return GetItems(i);
  return nullptr;
}

TVak* TVakList::AddVak(bool createNew) { return AddNewItem<TVak>(*this, createNew); }

// Unlike TBronList::FindOrAdd, only the OID is set from id. InitNew runs only in local mode.
TVak* TVakList::FindOrAdd(int64_t id) {
  if (TVak* found = FindByID(id)) return found;
  TVak* vak = AddVak(!GRemoteMode);
  vak->OID().SetAsInt64(id);
  return vak;
}

void TVakList::Read(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("ReadVakList", this, connection, layer)) inherited::Read(connection, layer);
}

void TVakList::Save(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("SaveVak", this, connection, layer)) inherited::Save(connection, layer);
}

// ---------------------------------------------------------------- groups

const TtiPropertyTable& TGroep::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TGroep>()
                                            .Text("Omschrijving", &TGroep::Omschrijving, &TGroep::SetOmschrijving, 100)
                                            .ObjectList("Bronnen", &TGroep::Bronnen)
                                            .ObjectList("Vakken", &TGroep::Vakken)
                                            .ObjectList("Toetsen", &TGroep::Toetsen);
  return table;
}

// A group's sources accept the class, class-group and lesson-unit subtypes.
TGroep::TGroep(TtiObject* owner)
    : TBaseWithIDObject(owner),
      leden_(std::make_unique<TLidList>(this, false)),
      bronnen_(std::make_unique<TBronList>(this, true, TBronSubTypes{bstKlas, bstKlasgroep, bstLesEenheid})),
      vakken_(std::make_unique<TVakList>(this)),
      punten_(std::make_unique<TBasePuntList>(this, false)),
      toetsen_(std::make_unique<TBaseToetsList>(this)) {}

// Each member's back pointer is cleared before the lists go. Then no TLid destructor that runs
// later calls DetachLid on this half-destroyed group.
TGroep::~TGroep() {
  destroying_ = true;
  for (TtiObject* item : *leden_) static_cast<TLid*>(item)->groep_ = nullptr;
  leden_.reset();
  bronnen_.reset();
  vakken_.reset();
  punten_.reset();
  toetsen_.reset();
}

// Adds the member only if it is not already listed, so calling twice does not duplicate it. The
// back pointer is always set.
void TGroep::AttachLid(TLid* lid) {
  if (leden_->IndexOf(lid) < 0) leden_->Add(static_cast<TtiObject*>(lid));
  lid->groep_ = this;
}

// Removes the member only if it is listed. The back pointer is cleared in every case.
void TGroep::DetachLid(TLid* lid) {
  if (leden_->IndexOf(lid) >= 0) leden_->Remove(lid);
  lid->groep_ = nullptr;
}

bool TGroep::IsValid(TtiObjectErrors& errors) const {
  errors.Clear();
  CheckNotEmpty(omschrijving_, "Omschrijving", errors);
  CheckMaxLength(omschrijving_, "Omschrijving", errors, 100);
  return errors.Count() == 0;
}

void TGroep::Save(const std::string& connection, const std::string& layer) {
  if (!RunRemote("SaveGroep", connection, layer)) inherited::Save(connection, layer);
}

TGroep* TGroepList::GetItems(int i) const { return ItemAs<TGroep>(i); }
TGroep* TGroepList::FindByID(int64_t id) const { return FindInListByID<TGroep>(*this, id); }
TGroep* TGroepList::AddGroep(bool createNew) { return AddNewItem<TGroep>(*this, createNew); }

TGroep* TGroepList::FindOrAdd(int64_t id) {
  if (TGroep* found = FindByID(id)) return found;
  TGroep* groep = AddGroep(!GRemoteMode);
  groep->OID().SetAsInt64(id);
  return groep;
}

// Searches the columns of every group by numeric ID and returns the first match in list order, or
// null.
TBaseToets* TGroepList::FindToets(int64_t id) const {
  for (TtiObject* g : *this) {
    const TBaseToetsList& toetsen = *static_cast<TGroep*>(g)->Toetsen();
    for (TtiObject* t : toetsen)
      if (static_cast<TBaseToets*>(t)->GetID() == id) return static_cast<TBaseToets*>(t);
  }
  return nullptr;
}

// Remote mode reads through ReadGroepList. Local mode uses the inherited read.
void TGroepList::Read(const std::string& connection, const std::string& layer) {
  if (!RunListRemote("ReadGroepList", this, connection, layer)) inherited::Read(connection, layer);
}

}  // namespace notilo
