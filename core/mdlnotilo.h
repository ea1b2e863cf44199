#pragma once
// The gradebook's domain model: the gradebook with its pupils, memberships,
// groups, subjects, sources, settings and code lists, test columns, points and
// calculated columns. Setters store a changed value and mark the object dirty;
// fields called plain are stored without marking.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/fixedpoint.h"
#include "core/baseopf.h"

namespace notilo {

NOTILO_DECLARE_EXCEPTION(ENotilo, Exception);
[[noreturn]] void RaiseNotiloError(const std::string& message);

// Set once at start-up from the persistence mode: reads and saves run the named
// visitor groups of the server when true, the class-named groups otherwise.
extern bool GRemoteMode;

// A small set of enumeration values.
template <class E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }
  static constexpr TEnumSet FromMask(int64_t mask) { TEnumSet s; s.bits_ = static_cast<uint32_t>(mask); return s; }
  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  void Include(E v) { bits_ |= Bit(v); }
  void Exclude(E v) { bits_ &= ~Bit(v); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr int64_t Mask() const { return bits_; }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.bits_ == b.bits_; }

private:
  static constexpr uint32_t Bit(E v) { return uint32_t(1) << static_cast<int>(v); }
  uint32_t bits_ = 0;
};

enum TGeslacht { man, vrouw };
enum TLeerlingSort { lsNaam, lsNummer };
enum TBronType { btOnbekend, btMijnleerlingen, btRapport, btLesverdeling, btKlastitularis };
enum TBronSubType { bstOnbekend, bstKlas, bstKlasgroep, bstLesEenheid, bstPeriode, bstIngerichtVak, bstVakOnderdeel };
using TBronSubTypes = TEnumSet<TBronSubType>;
enum TValueType { vtUnknown, vtNumerical, vtCharacter, vtSymbol };
enum TPuntBron { pbOnbekend, pbIngegeven, pbBerekend };
using TPuntBronSet = TEnumSet<TPuntBron>;

const char* BronTypeToStr(TBronType value);
const char* BronSubTypeToStr(TBronSubType value);

class TNotilo;
class TPersoon;
class TLeerling;
class TLid;
class TLidList;
class TGroep;
class TVak;
class TBron;
class TBronList;
class TConfiguratie;
class TTypeBeoordeling;
class TRapportPeriode;
class TBaseToets;
class TIngaveToets;
class TBerekenToets;
class TBaseToetsList;
class TBasePunt;
class TBasePuntList;
class TPuntValue;

// The current gradebook; nullptr when none is open.
TNotilo* GNotilo();
// Frees the current gradebook and makes the given one (which may be empty) current.
void SetGNotilo(std::unique_ptr<TNotilo> notilo);
// The save hook: stamps the current gradebook's UseCount before any save.
void UpdateNotiloUseCount(TBaseObject* saved);
// Installs UpdateNotiloUseCount as BeforeSaveHook; done once when the module loads.
void InstallNotiloSaveHook();
// The sort key of a text that is already single-byte.
std::string SearchKey(const std::string& text);
// "##0.##" in the user's decimal separator.
std::string FormatPunt(TFixed value);
// An object marked for deletion or deleted.
bool IsDeletedState(const TtiObject& obj);

class TBaseWithIDObject : public TBaseObject {
  NOTILO_TI_CLASS(TBaseWithIDObject, TBaseObject)
public:
  using TBaseObject::TBaseObject;
  // The OID as a number, -1 when it is none.
  int64_t GetID() const;

protected:
  template <class T>
  void SetField(T& field, const T& value) {
    if (field == value) return;
    field = value;
    MarkDirty();
  }
  // Runs the named group in remote mode; false in local mode.
  bool RunRemote(const char* group, const std::string& connection, const std::string& layer);
};

// The points that refer to a pupil or a column. Freeing the pupil or column
// takes it out of those points, so that none keeps a pointer to freed memory.
class TPuntReferrers {
public:
  enum TRole { prLeerling, prToets };
  explicit TPuntReferrers(TRole role) : role_(role) {}
  TPuntReferrers(const TPuntReferrers&) = delete;
  TPuntReferrers& operator=(const TPuntReferrers&) = delete;
  ~TPuntReferrers();
  // In no particular order.
  const std::vector<TBasePunt*>& Punten() const { return punten_; }

private:
  friend class TBasePunt;
  friend class TBaseToets;
  // Each point knows its place here, so it comes and goes without a search.
  void Insert(TBasePunt* punt);
  void Erase(TBasePunt* punt);
  TRole role_;
  std::vector<TBasePunt*> punten_;
};

// ---------------------------------------------------------------- pupils

class TPersoon : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TPersoon, TBaseWithIDObject)
public:
  using TBaseWithIDObject::TBaseWithIDObject;
  using inherited::Save;

  const std::string& Naam() const { return naam_; }
  void SetNaam(const std::string& v) { SetField(naam_, v); }
  const std::string& Voornaam() const { return voornaam_; }
  void SetVoornaam(const std::string& v) { SetField(voornaam_, v); }
  TDateTime Geboortedatum() const { return geboortedatum_; }
  void SetGeboortedatum(TDateTime v) { SetField(geboortedatum_, v); }
  TGeslacht Geslacht() const { return geslacht_; }
  void SetGeslacht(TGeslacht v) { SetField(geslacht_, v); }
  const std::string& StamboekNummer() const { return stamboekNummer_; }
  void SetStamboekNummer(const std::string& v) { SetField(stamboekNummer_, v); }

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;

private:
  std::string naam_;
  std::string voornaam_;
  TDateTime geboortedatum_ = 0;
  TGeslacht geslacht_ = man;
  std::string stamboekNummer_;
};

class TLeerlingMemento {
public:
  int LL_ID = -1;
  TDateTime Geboortedatum = 0;
  TGeslacht Geslacht = man;
  std::string Naam;
  std::string Voornaam;
  std::string StamboekNummer;
};

class TLidList : public TBaseObjectList {
  NOTILO_TI_CLASS(TLidList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  TLid* GetItems(int i) const;
  TLid* FindByID(int64_t id) const;
  // Each searches from the last item and returns the last match, or nullptr.
  TLid* FindByGroep(const TGroep* groep) const;
  TLid* FindByLeerling(const TLeerling* leerling) const;
  TLid* FindByLL_ID(int llId) const;
  TLid* AddLid(bool createNew);
  TLid* FindOrAdd(int64_t id);
  void Read(const std::string& connection, const std::string& layer) override;
};

class TGlobalLidList : public TLidList {
  NOTILO_TI_CLASS(TGlobalLidList, TLidList)
public:
  using TLidList::TLidList;
};

class TLeerling : public TPersoon {
  NOTILO_TI_CLASS_PROPS(TLeerling, TPersoon)
public:
  explicit TLeerling(TtiObject* owner = nullptr);
  ~TLeerling() override;
  using inherited::Save;

  int LL_ID() const { return llId_; }
  void SetLL_ID(int v) { SetField(llId_, v); }
  TLidList* Leden() const { return leden_.get(); }

  void AttachLid(TLid* lid);
  void DetachLid(TLid* lid);
  // True when a membership was created; sets Van when it is not 0.
  bool AddToGroep(TGroep* groep, TDateTime van);
  std::unique_ptr<TLeerlingMemento> CreatePupilMemento() const;
  void RestorePupilMemento(const TLeerlingMemento& memento);
  void Save(const std::string& connection, const std::string& layer) override;
  // The number (ChangeCount) of the last change of one of the pupil's points:
  // its value, state, making or deletion. Formulas read a pupil's own points only.
  uint64_t PuntenChangedAt() const { return puntenChangedAt_; }
  void CountPuntChange() { puntenChangedAt_ = CountRecordedChange(); }
  // Every point that names this pupil.
  const TPuntReferrers& ReferringPunten() const { return puntReferrers_; }

private:
  friend class TBasePunt;
  uint64_t puntenChangedAt_ = 0;
  int llId_ = -1;
  std::unique_ptr<TLidList> leden_;
  TPuntReferrers puntReferrers_{TPuntReferrers::prLeerling};
};

class TLeerlingList : public TBaseObjectList {
  NOTILO_TI_CLASS(TLeerlingList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  TLeerling* GetItems(int i) const;
  TLeerling* FindByID(int64_t id) const;
  TLeerling* AddLeerling(bool createNew);
  TLeerling* FindOrAdd(int64_t id);
  void Read(const std::string& connection, const std::string& layer) override;
};

class TGlobalLeerlingList : public TLeerlingList {
  NOTILO_TI_CLASS(TGlobalLeerlingList, TLeerlingList)
public:
  using TLeerlingList::TLeerlingList;
};

class TPersoonList : public TBaseObjectList {
  NOTILO_TI_CLASS(TPersoonList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
};

class TLidMemento {
public:
  int LB_ID = -1;
  bool Tonen = false;
  TDateTime Tot = 0;
  TDateTime Van = 0;
  bool Verbergen = false;
};

class TLid : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TLid, TBaseWithIDObject)
public:
  explicit TLid(TtiObject* owner = nullptr) : TBaseWithIDObject(owner) {}
  ~TLid() override;
  using inherited::Save;

  int LB_ID() const { return lbId_; }
  void SetLB_ID(int v) { SetField(lbId_, v); }
  int KL_ID() const { return klId_; }
  void SetKL_ID(int v) { SetField(klId_, v); }
  const std::string& Klas() const { return klas_; }
  void SetKlas(const std::string& v) { SetField(klas_, v); }
  int KlasNummer() const { return klasNummer_; }
  void SetKlasNummer(int v) { SetField(klasNummer_, v); }
  int InstellingID() const { return instellingId_; }
  void SetInstellingID(int v) { SetField(instellingId_, v); }
  TDateTime Van() const { return van_; }
  void SetVan(TDateTime v) { SetField(van_, v); }
  TDateTime Tot() const { return tot_; }
  void SetTot(TDateTime v) { SetField(tot_, v); }
  bool Verbergen() const { return verbergen_; }
  void SetVerbergen(bool v) { SetField(verbergen_, v); }
  bool Tonen() const { return tonen_; }
  void SetTonen(bool v) { SetField(tonen_, v); }
  // Whether the pupil belonged to the group on the day of the date: the
  // membership's dates are whole days, while a test carries its time of day.
  // The points entry and the grid's "not in group" colour both ask this.
  bool InGroepOp(TDateTime datum) const;

  TLeerling* Leerling() const { return leerling_; }
  void SetLeerling(TLeerling* leerling);
  TGroep* Groep() const { return groep_; }
  void SetGroep(TGroep* groep);

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;
  std::unique_ptr<TLidMemento> CreateLidMemento() const;
  void RestoreLidMemento(const TLidMemento& memento);

private:
  friend class TLeerling;
  friend class TGroep;
  int lbId_ = -1;
  int klId_ = 0;
  std::string klas_;
  int klasNummer_ = 0;
  int instellingId_ = 0;
  TDateTime van_ = 0;
  TDateTime tot_ = 0;
  bool verbergen_ = false;
  bool tonen_ = false;
  TLeerling* leerling_ = nullptr;
  TGroep* groep_ = nullptr;
};

// ---------------------------------------------------------------- sources

class TBron : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TBron, TBaseWithIDObject)
public:
  using TBaseWithIDObject::TBaseWithIDObject;
  // Leaves the gradebook's list of all sources, which only refers to it.
  ~TBron() override;
  using inherited::Save;

  int BronID() const { return bronId_; }
  void SetBronID(int v) { SetField(bronId_, v); }
  TBronType BronType() const { return bronType_; }
  void SetBronType(TBronType v) { SetField(bronType_, v); }
  TBronSubType BronSubType() const { return bronSubType_; }
  void SetBronSubType(TBronSubType v) { SetField(bronSubType_, v); }
  const std::string& Code() const { return code_; }
  void SetCode(const std::string& v) { SetField(code_, v); }
  const std::string& Omschrijving() const { return omschrijving_; }
  void SetOmschrijving(const std::string& v) { SetField(omschrijving_, v); }
  // Plain.
  int InstellingID() const { return instellingId_; }
  void SetInstellingID(int v) { instellingId_ = v; }

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;

private:
  int bronId_ = -1;
  TBronType bronType_ = btOnbekend;
  TBronSubType bronSubType_ = bstOnbekend;
  std::string code_;
  std::string omschrijving_;
  int instellingId_ = 0;
};

class TBronList : public TBaseObjectList {
  NOTILO_TI_CLASS(TBronList, TBaseObjectList)
public:
  TBronList(TtiObject* owner, bool ownsObjects, TBronSubTypes allowed);
  using inherited::Read;
  using inherited::Save;

  TBronSubTypes AllowedSubTypes() const { return allowed_; }
  void SetAllowedSubTypes(TBronSubTypes v) { allowed_ = v; }
  TBron* GetItems(int i) const;
  TBron* FindByID(int64_t id) const;
  int IndexOfBronID(int bronId) const;
  TBron* FindByBronID(int bronId) const;
  TBron* AddBron(bool createNew);
  TBron* FindOrAdd(int64_t id);
  void Read(const std::string& connection, const std::string& layer) override;
  void Save(const std::string& connection, const std::string& layer) override;

private:
  TBronSubTypes allowed_;
};

// Refers to every source read; owns none.
class TGlobalBronList : public TBronList {
  NOTILO_TI_CLASS(TGlobalBronList, TBronList)
public:
  explicit TGlobalBronList(TtiObject* owner = nullptr) : TBronList(owner, false, {}) {}
};

// ---------------------------------------------------------------- subjects and groups

class TVakMemento {
public:
  std::string Code;
  int IV_ID = -1;
  std::string Naam;
  std::string PubliekeOmschrijving;
};

class TVak : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TVak, TBaseWithIDObject)
public:
  explicit TVak(TtiObject* owner = nullptr);
  ~TVak() override;
  using inherited::Save;

  int IV_ID() const { return ivId_; }
  void SetIV_ID(int v) { SetField(ivId_, v); }
  const std::string& Naam() const { return naam_; }
  void SetNaam(const std::string& v) { SetField(naam_, v); }
  const std::string& Code() const { return code_; }
  void SetCode(const std::string& v) { SetField(code_, v); }
  const std::string& PubliekeOmschrijving() const { return publiekeOmschrijving_; }
  void SetPubliekeOmschrijving(const std::string& v) { SetField(publiekeOmschrijving_, v); }
  TBronList* Bronnen() const { return bronnen_.get(); }
  TGroep* Groep() const { return groep_; }
  void SetGroep(TGroep* v) { SetField(groep_, v); }

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;
  std::unique_ptr<TVakMemento> CreateVakMemento() const;
  void RestoreVakMemento(const TVakMemento& memento);

private:
  int ivId_ = -1;
  std::string naam_;
  std::string code_;
  std::string publiekeOmschrijving_;
  std::unique_ptr<TBronList> bronnen_;
  TGroep* groep_ = nullptr;
};

class TVakList : public TBaseObjectList {
  NOTILO_TI_CLASS(TVakList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  using inherited::Save;
  TVak* GetItems(int i) const;
  TVak* FindByID(int64_t id) const;
  TVak* FindByCode(const std::string& code) const;
  TVak* AddVak(bool createNew);
  TVak* FindOrAdd(int64_t id);
  void Read(const std::string& connection, const std::string& layer) override;
  void Save(const std::string& connection, const std::string& layer) override;
};

// A list of columns. A group's list tells the group of every change, so that
// formulas bind to the columns again.
class TBaseToetsList : public TBaseObjectList {
  NOTILO_TI_CLASS(TBaseToetsList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  using inherited::Add;
  TBaseToets* GetItems(int i) const;
  TBaseToets* FindByID(int64_t id) const;
  // From the last item: same subject, same code ignoring case, not `except`, not deleted.
  TBaseToets* FindByCode(const TVak* vak, const std::string& code, const TBaseToets* except) const;
  void AddVakToetsen(const TGroep* groep, const TVak* vak);
  void Read(const std::string& connection, const std::string& layer) override;

  int Add(std::unique_ptr<TtiObject> item) override;
  int Add(TtiObject* item) override;
  void Delete(int index) override;
  int Remove(TtiObject* item) override;
  std::unique_ptr<TtiObject> Extract(TtiObject* item) override;

private:
  void ColumnsChanged();
};

class TIngaveToetsList : public TBaseToetsList {
  NOTILO_TI_CLASS(TIngaveToetsList, TBaseToetsList)
public:
  using TBaseToetsList::TBaseToetsList;
};
class TBerekenToetsList : public TBaseToetsList {
  NOTILO_TI_CLASS(TBerekenToetsList, TBaseToetsList)
public:
  using TBaseToetsList::TBaseToetsList;
};
class TPrintToetsList : public TBaseToetsList {
  NOTILO_TI_CLASS(TPrintToetsList, TBaseToetsList)
public:
  TPrintToetsList() : TBaseToetsList(nullptr, false) {}
};

// A list of points with a lookup of a pupil's point in a column by both keys.
class TBasePuntList : public TBaseObjectList {
  NOTILO_TI_CLASS(TBasePuntList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  using inherited::Add;
  TBasePunt* GetItems(int i) const;
  TBasePunt* AddPunt(TBaseToets* toets, bool createNew);
  // A point the server holds, of the pupil in the column, with the server's ID
  // and awaiting its values (posCreate): made with both links at once, and no
  // local ID drawn for it.
  TBasePunt* AddReadPunt(TBaseToets* toets, TLeerling* leerling, int64_t id);
  // The pupil's point in the column, skipping deleted points; a missing
  // calculated point is made in the current gradebook and added here.
  TBasePunt* FindPunt(TLeerling* leerling, TBaseToets* toets);
  TBasePunt* FindByID(int64_t id) const;
  bool HasToets(const TBaseToets* toets) const;
  // How many places of this list hold the point.
  int PlacesOf(const TBasePunt* punt) const;
  // The number of the point's first place in this list, 0 when the list does
  // not hold it. Places are numbered in the list's order.
  uint64_t FirstPlaceOf(const TBasePunt* punt) const;
  void Read(const std::string& connection, const std::string& layer) override;

  int Add(std::unique_ptr<TtiObject> item) override;
  int Add(TtiObject* item) override;
  void Delete(int index) override;
  int Remove(TtiObject* item) override;
  std::unique_ptr<TtiObject> Extract(TtiObject* item) override;
  void Clear() override;
  ~TBasePuntList() override;

private:
  friend class TBasePunt;
  struct TKey {
    const TLeerling* leerling;
    const TBaseToets* toets;
    bool operator==(const TKey& o) const { return leerling == o.leerling && toets == o.toets; }
  };
  struct TKeyHash {
    size_t operator()(const TKey& k) const {
      return std::hash<const void*>()(k.leerling) * 31 + std::hash<const void*>()(k.toets);
    }
  };
  TBasePunt* FindExisting(const TLeerling* leerling, const TBaseToets* toets);
  // A new point of the column's kind, and taking a made point in.
  static std::unique_ptr<TBasePunt> MakePunt(const TBaseToets* toets);
  TBasePunt* TakePunt(std::unique_ptr<TBasePunt> punt);
  // The lookup is built on first use and then follows every add, removal and change of key.
  void EnsureIndex();
  // Files the point in the lookup under its current keys, or takes one filing out.
  void File(TBasePunt* punt);
  void Unfile(TBasePunt* punt);
  // The point records each place it has in this list, with the place's number.
  void Hold(TBasePunt* punt);
  void Release(TBasePunt* punt, int occurrence);
  void ReleaseAll();
  // Which of the point's places in this list is at the index (0 for the first).
  int OccurrenceAt(int index) const;
  // Where the place with this number is, found by halving; -1 when absent.
  int PositionOf(const TBasePunt* punt, uint64_t seq) const;
  // The point is being freed: each of its places here goes, without freeing it.
  void Forget(TBasePunt* punt);

  std::unordered_map<TKey, std::vector<TBasePunt*>, TKeyHash> index_;
  bool indexed_ = false;
  // Numbers the places in the order they are added, which is the list's order.
  uint64_t nextSeq_ = 0;
};

class TGlobalPuntList : public TBasePuntList {
  NOTILO_TI_CLASS(TGlobalPuntList, TBasePuntList)
public:
  using TBasePuntList::TBasePuntList;
};
class TIngavePuntList : public TBasePuntList {
  NOTILO_TI_CLASS(TIngavePuntList, TBasePuntList)
public:
  using TBasePuntList::TBasePuntList;
};
class TBerekenPuntList : public TBasePuntList {
  NOTILO_TI_CLASS(TBerekenPuntList, TBasePuntList)
public:
  using TBasePuntList::TBasePuntList;
};

// Bumped whenever a point list changes, a point changes its pupil or column, or
// it enters or leaves deletion: lookups and formula bindings made before it
// are looked up again. With a
// pupil only that pupil's points changed; without, any may have.
uint64_t PuntKeyGeneration();
void BumpPuntKeyGeneration();
void BumpPuntKeyGeneration(TLeerling* leerling);

class TGroep : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TGroep, TBaseWithIDObject)
public:
  explicit TGroep(TtiObject* owner = nullptr);
  ~TGroep() override;
  using inherited::Save;

  const std::string& Omschrijving() const { return omschrijving_; }
  void SetOmschrijving(const std::string& v) { SetField(omschrijving_, v); }
  TBronList* Bronnen() const { return bronnen_.get(); }
  TVakList* Vakken() const { return vakken_.get(); }
  TBaseToetsList* Toetsen() const { return toetsen_.get(); }
  TLidList* Leden() const { return leden_.get(); }
  TBasePuntList* Punten() const { return punten_.get(); }

  void AttachLid(TLid* lid);
  void DetachLid(TLid* lid);
  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;

  // Changes with every change of the columns that formulas may refer to.
  uint64_t FormuleGeneration() const { return formuleGeneration_; }
  void ColumnsChanged() {
    ++formuleGeneration_;
    CountChange();
  }
  bool Destroying() const { return destroying_; }

private:
  std::string omschrijving_;
  std::unique_ptr<TLidList> leden_;
  std::unique_ptr<TBronList> bronnen_;
  std::unique_ptr<TVakList> vakken_;
  std::unique_ptr<TBasePuntList> punten_;
  std::unique_ptr<TBaseToetsList> toetsen_;
  uint64_t formuleGeneration_ = 0;
  bool destroying_ = false;
};

class TGroepList : public TBaseObjectList {
  NOTILO_TI_CLASS(TGroepList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  TGroep* GetItems(int i) const;
  TGroep* FindByID(int64_t id) const;
  TGroep* AddGroep(bool createNew);
  TGroep* FindOrAdd(int64_t id);
  TBaseToets* FindToets(int64_t id) const;
  void Read(const std::string& connection, const std::string& layer) override;
};

class TGlobalGroepList : public TGroepList {
  NOTILO_TI_CLASS(TGlobalGroepList, TGroepList)
public:
  using TGroepList::TGroepList;
};

// ---------------------------------------------------------------- settings and code lists

class TCodeKleurMemento {
public:
  std::string Code;
  int Kleur = -1;
  std::string Omschrijving;
};

class TCodeKleur : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TCodeKleur, TBaseWithIDObject)
public:
  using TBaseWithIDObject::TBaseWithIDObject;
  using inherited::Save;

  virtual const char* ParameterType() const { return ""; }

  const std::string& Code() const { return code_; }
  void SetCode(const std::string& v) { SetField(code_, v); }
  const std::string& Omschrijving() const { return omschrijving_; }
  void SetOmschrijving(const std::string& v) { SetField(omschrijving_, v); }
  int Kleur() const { return kleur_; }
  void SetKleur(int v) { SetField(kleur_, v); }
  bool HasNoKleur() const { return kleur_ == -1; }
  std::string GetCaption() const { return code_ + " - " + omschrijving_; }
  std::string Caption() const override { return GetCaption(); }
  // Maximum edit length by field name; 0 when this class does not limit it.
  int GetFieldBounds(const std::string& fieldName) const;

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;
  std::unique_ptr<TCodeKleurMemento> CreateCodeKleurMemento() const;
  void RestoreCodeKleurMemento(const TCodeKleurMemento& memento);

protected:
  virtual const char* SaveGroup() const { return "SaveKleur"; }

private:
  std::string code_;
  std::string omschrijving_;
  int kleur_ = -1;
};

class TKleur : public TCodeKleur {
  NOTILO_TI_CLASS(TKleur, TCodeKleur)
public:
  using TCodeKleur::TCodeKleur;
  static const char* StaticParameterType() { return "KLEUR"; }
  const char* ParameterType() const override { return StaticParameterType(); }
  // Refuses posDelete while a point shows the colour as its symbol.
  void SetObjectState(TPerObjectState state) override;
  virtual bool CanDelete();
};

class TAfwezigCode : public TCodeKleur {
  NOTILO_TI_CLASS(TAfwezigCode, TCodeKleur)
public:
  using TCodeKleur::TCodeKleur;
  static const char* StaticParameterType() { return "AFWCO"; }
  const char* ParameterType() const override { return StaticParameterType(); }
  // Refuses posDelete while a point carries the code.
  void SetObjectState(TPerObjectState state) override;
  virtual bool CanDelete();

protected:
  const char* SaveGroup() const override { return "SaveAfwezigCode"; }
};

class TTypeBeoordeling : public TCodeKleur {
  NOTILO_TI_CLASS(TTypeBeoordeling, TCodeKleur)
public:
  using TCodeKleur::TCodeKleur;
  static const char* StaticParameterType() { return "TPBEO"; }
  const char* ParameterType() const override { return StaticParameterType(); }
  // Refuses posDelete while the type is in use.
  void SetObjectState(TPerObjectState state) override;
  virtual bool CanDelete();

protected:
  const char* SaveGroup() const override { return "SaveTypeBeoordeling"; }
};

class TCodeKleurList : public TBaseObjectList {
  NOTILO_TI_CLASS(TCodeKleurList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
  using inherited::Read;
  virtual const char* ParameterType() const { return TKleur::StaticParameterType(); }
  virtual const char* ItemClass() const { return TCodeKleur::StaticClassName(); }
  TCodeKleur* GetItems(int i) const;
  TCodeKleur* FindByID(int64_t id) const;
  // The first item whose code equals the code ignoring ASCII case.
  virtual TCodeKleur* FindByCode(const std::string& code) const;
  void Read(const std::string& connection, const std::string& layer) override;

protected:
  virtual const char* ReadGroup() const { return "ReadKleurList"; }
};

class TKleurList : public TCodeKleurList {
  NOTILO_TI_CLASS(TKleurList, TCodeKleurList)
public:
  using TCodeKleurList::TCodeKleurList;
  const char* ParameterType() const override { return TKleur::StaticParameterType(); }
  const char* ItemClass() const override { return TKleur::StaticClassName(); }
  TKleur* AddKleur(bool createNew);
};

class TAfwezigCodeList : public TCodeKleurList {
  NOTILO_TI_CLASS(TAfwezigCodeList, TCodeKleurList)
public:
  using TCodeKleurList::TCodeKleurList;
  const char* ParameterType() const override { return TAfwezigCode::StaticParameterType(); }
  const char* ItemClass() const override { return TAfwezigCode::StaticClassName(); }
  TAfwezigCode* AddAfwezigCode(bool createNew);

protected:
  const char* ReadGroup() const override { return "ReadAfwezigCodeList"; }
};

class TTypeBeoordelingList : public TCodeKleurList {
  NOTILO_TI_CLASS(TTypeBeoordelingList, TCodeKleurList)
public:
  using TCodeKleurList::TCodeKleurList;
  const char* ParameterType() const override { return TTypeBeoordeling::StaticParameterType(); }
  const char* ItemClass() const override { return TTypeBeoordeling::StaticClassName(); }
  TTypeBeoordeling* GetTypeItems(int i) const;
  // From the last item; letter case counts.
  TCodeKleur* FindByCode(const std::string& code) const override;
  TTypeBeoordeling* AddTypeBeoordeling(bool createNew);

protected:
  const char* ReadGroup() const override { return "ReadTypeBeoordelingList"; }
};

class TConfiguratie : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TConfiguratie, TBaseObject)
public:
  explicit TConfiguratie(TtiObject* owner = nullptr);
  ~TConfiguratie() override;
  using inherited::ReadThis;
  using inherited::Save;

  // The colour codes by index: "", "TRIM1", "TRIM2", "TRIM3", "RAPPU", "VERGR", "NIETG", "TEKO", "INGG".
  static const char* KleurCode(int index);
  TKleur* FindKleur(const std::string& code);
  int GetKleur(int index);
  void SetKleur(int index, int kleur);

  int KleurTrimester1() { return GetKleur(1); }
  void SetKleurTrimester1(int v) { SetKleur(1, v); }
  int KleurBerekend() { return GetKleur(1); }
  void SetKleurBerekend(int v) { SetKleur(1, v); }
  int KleurTrimester2() { return GetKleur(2); }
  void SetKleurTrimester2(int v) { SetKleur(2, v); }
  int KleurDoorgestuurd() { return GetKleur(2); }
  void SetKleurDoorgestuurd(int v) { SetKleur(2, v); }
  int KleurTrimester3() { return GetKleur(3); }
  void SetKleurTrimester3(int v) { SetKleur(3, v); }
  int KleurRapportPunt() { return GetKleur(4); }
  void SetKleurRapportPunt(int v) { SetKleur(4, v); }
  int KleurVergrendeld() { return GetKleur(5); }
  void SetKleurVergrendeld(int v) { SetKleur(5, v); }
  int KleurNietInGroep() { return GetKleur(6); }
  void SetKleurNietInGroep(int v) { SetKleur(6, v); }
  int KleurTekort() { return GetKleur(7); }
  void SetKleurTekort(int v) { SetKleur(7, v); }
  int KleurTochIngegeven() { return GetKleur(8); }
  void SetKleurTochIngegeven(int v) { SetKleur(8, v); }

  TAfwezigCodeList* AfwezigCodes() const { return afwezigCodes_.get(); }
  TTypeBeoordelingList* TypeBeoordelingen() const { return typeBeoordelingen_.get(); }
  TKleurList* Colors() const { return colors_.get(); }
  int RowHeight() const { return rowHeight_; }
  void SetRowHeight(int v);
  TLeerlingSort LeerlingSort() const { return leerlingSort_; }
  void SetLeerlingSort(TLeerlingSort v);

  void ReadThis(const std::string& connection, const std::string& layer) override;
  void Save(const std::string& connection, const std::string& layer) override;
  void SaveAllConfiguratie();

private:
  std::unique_ptr<TAfwezigCodeList> afwezigCodes_;
  std::unique_ptr<TTypeBeoordelingList> typeBeoordelingen_;
  std::unique_ptr<TKleurList> colors_;
  int rowHeight_ = 20;
  TLeerlingSort leerlingSort_ = lsNaam;
};

class TConfiguratieList : public TBaseObjectList {
  NOTILO_TI_CLASS(TConfiguratieList, TBaseObjectList)
public:
  using TBaseObjectList::TBaseObjectList;
};

class TRapportPeriode : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TRapportPeriode, TBaseObject)
public:
  using TBaseObject::TBaseObject;

  int PE_ID() const { return peId_; }
  void SetPE_ID(int v);
  const std::string& Code() const { return code_; }
  void SetCode(const std::string& v);
  const std::string& Omschrijving() const { return omschrijving_; }
  void SetOmschrijving(const std::string& v);
  // Adds its errors without clearing the list first.
  bool IsValid(TtiObjectErrors& errors) const override;
  void CopyFrom(const TRapportPeriode& other);

private:
  int peId_ = -1;
  std::string code_;
  std::string omschrijving_;
};

class TReferenceCount : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TReferenceCount, TBaseObject)
public:
  using TBaseObject::TBaseObject;
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }

private:
  int count_ = 0;
};

class TTypeBeoordelingReferences : public TReferenceCount {
  NOTILO_TI_CLASS(TTypeBeoordelingReferences, TReferenceCount)
public:
  using TReferenceCount::TReferenceCount;
};

// The points of the gradebook that carry an absence code or show a colour as
// their symbol, loaded or not; the owner is the code item.
class TCodeKleurReferences : public TReferenceCount {
  NOTILO_TI_CLASS(TCodeKleurReferences, TReferenceCount)
public:
  using TReferenceCount::TReferenceCount;
};

// ---------------------------------------------------------------- gradebook

class TNotilo : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TNotilo, TBaseWithIDObject)
public:
  explicit TNotilo(TtiObject* owner = nullptr);
  ~TNotilo() override;
  using inherited::ReadThis;
  using inherited::Save;

  int Schooljaar() const { return schooljaar_; }
  void SetSchooljaar(int v) { schooljaar_ = v; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  TConfiguratie* Configuratie() const { return configuratie_.get(); }
  void SetConfiguratie(std::unique_ptr<TConfiguratie> configuratie);
  TGlobalLeerlingList* Leerlingen() const { return leerlingen_.get(); }
  TGlobalGroepList* Groepen() const { return groepen_.get(); }
  TGlobalPuntList* Punten() const { return punten_.get(); }
  TGlobalLidList* Leden() const { return leden_.get(); }
  TGlobalBronList* Bronnen() const { return bronnen_.get(); }
  int Versie() const { return versie_; }
  void SetVersie(int v) { SetField(versie_, v); }
  int UseCount() const { return useCount_; }
  void SetUseCount(int v) { SetField(useCount_, v); }

  // Stamps UseCount with the current minute.
  void UpdateUseCount();
  // The stamp of a moment: the time since 2000-01-01 read as a date-time.
  static int UseCountOf(TDateTime now);

  void ReadThis(const std::string& connection, const std::string& layer) override;
  void Save(const std::string& connection, const std::string& layer) override;

protected:
  // The gradebook's own fields, its use count stamped at every save among
  // them, feed no formula: a calculated value stays.
  void CountOwnChange() override { CountRecordedChange(); }

private:
  int schooljaar_ = 0;
  std::string name_;
  std::unique_ptr<TConfiguratie> configuratie_;
  std::unique_ptr<TGlobalLeerlingList> leerlingen_;
  std::unique_ptr<TGlobalGroepList> groepen_;
  std::unique_ptr<TGlobalPuntList> punten_;
  std::unique_ptr<TGlobalLidList> leden_;
  std::unique_ptr<TGlobalBronList> bronnen_;
  int versie_ = 0;
  int useCount_ = 1;
};

}  // namespace notilo

#include "core/mdlnotilo_toets.h"
