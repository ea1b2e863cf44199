/*
 * Reads the gradebook's test columns from "notilotoets" rows into the model and builds the rows
 * the writers send back. The reader's PrepareRows indexes the columns of every group by ID.
 * MapRowToObject then updates or creates one column per row and notes each next-column ID.
 * FinishRows links those once the whole reply is in. The finder matches a row by group, subject
 * and code: the same three members the reader keeps as the confirmed row. RegisterToetsMappings
 * files the three column classes and their lists under "notilotoets".
 */
#include "server/toets_visitors.h"

#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "server/vak_visitors.h"

namespace notilo {

namespace {

// Assigning the formula of a column being read only stores its text.
class TLoadingScope {
public:
  // Only a TBerekenToets has a loading mode; for any other kind the pointer stays nullptr and the
  // scope does nothing. The destructor clears the mode even when a setter in between throws.
  explicit TLoadingScope(TBaseToets* toets) : toets_(dynamic_cast<TBerekenToets*>(toets)) {
    if (toets_ != nullptr) toets_->SetLoading(true);
  }
  ~TLoadingScope() {
    if (toets_ != nullptr) toets_->SetLoading(false);
  }
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
  TBerekenToets* toets_;
};

// Nothing is added when the group or subject is unknown, or when BronType is neither kind. The
// type test uses SameText, so "btIngave" as ToetsToRow writes it matches "btingave".
TBaseToets* CreateRemoteToets(const TJSONRow& row, int64_t id, int64_t groepID, int64_t vakID) {
  TGroep* groep = GNotilo()->Groepen()->FindByID(groepID);
  if (groep == nullptr) throw ENotilo(Format("Toets remote groep ID (%lld) bestaat niet", static_cast<long long>(groepID)));
  // FindByID may answer with a group under another ID; such a column is refused rather than filed
  // under the wrong group.
  if (groep->GetID() != groepID)
    throw ENotilo(Format("Toets remote groep ID (%lld) en groep ID (%lld) verschillen", static_cast<long long>(groepID),
                         static_cast<long long>(groep->GetID())));
  TVak* vak = groep->Vakken()->FindByID(vakID);
  if (vak == nullptr) throw ENotilo(Format("Toets remote vak ID (%lld) bestaat niet", static_cast<long long>(vakID)));
  const std::string bronType = RowString(row, "BronType");
  std::unique_ptr<TBaseToets> toets;
  if (SameText(bronType, "btingave")) toets = std::make_unique<TIngaveToets>();
  else if (SameText(bronType, "btberekend")) toets = std::make_unique<TBerekenToets>();
  else throw ENotilo(Format("Onbekend toets type: %s", bronType.c_str()));
  toets->InitNew();
  toets->OID().SetAsInt64(id);
  toets->SetGroep(groep);
  toets->SetVak(vak);
  // Without an environment the creator is 0.
  toets->SetAangemaaktDoor(GEnvironment() != nullptr ? GEnvironment()->SyncUserID() : 0);
  TBaseToets* result = toets.get();
  // The group's list takes ownership; the raw pointer returned stays valid through it.
  groep->Toetsen()->Add(std::move(toets));
  return result;
}

}  // namespace

// A name's position in the table is its enum value, so the order must follow TValueType:
// "vtSymbol" gives 3. The match is case-sensitive.
TValueType StrToValueType(const std::string& text) {
  static const char* const names[] = {"vtUnknown", "vtNumerical", "vtCharacter", "vtSymbol"};
  for (int i = 0; i < 4; ++i)
    if (text == names[i]) return static_cast<TValueType>(i);
  return vtUnknown;
}

void TVisToets_ReadList::PrepareRows(const TJSONRows& rows) {
  (void)rows;
  toetsen_.clear();
  volgende_.clear();
  // emplace keeps the first column per ID, so a duplicate ID in a later group is ignored.
  for (TtiObject* groep : *GNotilo()->Groepen())
    for (TtiObject* item : *static_cast<TGroep*>(groep)->Toetsen()) {
      auto* toets = static_cast<TBaseToets*>(item);
      toetsen_.emplace(toets->GetID(), toets);
    }
}

void TVisToets_ReadList::MapRowToObject(const TJSONRow& row) {
  const int64_t id = RowID(row, "ID");
  const auto found = toetsen_.find(id);
  TBaseToets* toets = found != toetsen_.end() ? found->second : nullptr;
  if (toets == nullptr) {
    toets = CreateRemoteToets(row, id, RowID(row, "GroepID"), RowID(row, "VakID"));
    // Indexed at once, so a second row with the same ID updates this column instead of making
    // another.
    toetsen_.emplace(id, toets);
  }
  // Scoped over the setters so that a formula read here is only stored as text.
  TLoadingScope loading(toets);
  toets->SetCode(RowString(row, "Code"));
  toets->SetOmschrijving(RowString(row, "Omschrijving"));
  toets->SetDatum(RowRESTDate(row, "Datum"));
  toets->SetMaximum(RowFixed(row, "Maximum"));
  toets->SetFlags(static_cast<uint32_t>(RowInteger(row, "Flags", 0)));
  toets->SetPublicatieDatum(RowRESTDate(row, "PublicatieDatum"));
  if (auto* ingave = dynamic_cast<TIngaveToets*>(toets)) {
    ingave->SetValueType(StrToValueType(RowString(row, "ValueType")));
    ingave->SetSynchronisatieOp(RowRESTDate(row, "Synchronisatieop"));
    ingave->SetCompetenties(RowString(row, "Competenties"));
    ingave->SetGewenst(RowFixed(row, "Gewenst"));
    // Only noted here; FinishRows resolves it once every row of the reply is indexed. A column
    // without a group is not linked.
    const int64_t volgende = RowID(row, "VolgendeToetsID");
    // The next column is usually made later, so its row tends to come later in the reply.
    if (volgende > 0 && ingave->Groep() != nullptr) volgende_.emplace_back(ingave, volgende);
  } else if (auto* bereken = dynamic_cast<TBerekenToets*>(toets)) {
    bereken->SetFormule(RowString(row, "Formule"));
    const std::string periodeCode = RowString(row, "Periodecode");
    if (!periodeCode.empty()) {
      if (!bereken->HasRapportPeriode()) bereken->SetRapportPeriode(std::make_unique<TRapportPeriode>());
      bereken->RapportPeriode()->SetCode(periodeCode);
      bereken->RapportPeriode()->SetOmschrijving(RowString(row, "Periodeomschrijving"));
    }
  }
  TTypeBeoordelingList* types = GNotilo()->Configuratie()->TypeBeoordelingen();
  if (types->Count() == 0) types->Read();
  const int64_t typeID = RowID(row, "TypeBeoordelingID");
  // A TypeBeoordelingID of 0 or missing, or one not in the list, leaves the column's current type
  // as it is.
  if (typeID > 0) {
    if (auto* type = dynamic_cast<TTypeBeoordeling*>(types->FindByID(typeID))) toets->SetTypeBeoordeling(type);
  }
  // Set after the setters, which may have marked the column changed, so a freshly read column
  // counts as clean.
  toets->SetObjectState(posClean);
  // What tells its row from others, as the writers send it (see KeysMayChange).
  toets->KeepConfirmedRow(
      TJSONData{{"GroepID", OIDAsInt64(toets->Groep())}, {"VakID", OIDAsInt64(toets->Vak())}, {"Code", toets->Code()}}
          .dump());
}

void TVisToets_ReadList::FinishRows() {
  for (const auto& [ingave, volgende] : volgende_) {
    const auto found = toetsen_.find(volgende);
    // The next column must be known and in the same group; otherwise the link is cleared to
    // nullptr.
    TBaseToets* next = found != toetsen_.end() && found->second->Groep() == ingave->Groep() ? found->second : nullptr;
    const TPerObjectState state = ingave->ObjectState();
    // The state is saved and restored around the setter, so a link taken from the reply does not
    // mark the column as changed.
    ingave->SetVolgendeToets(next);
    ingave->SetObjectState(state);
  }
  volgende_.clear();
}

void ToetsToRow(const TBaseToets& toets, TJSONData& row, const int64_t* notiloID) {
  // Checked before any member is written, so a refused column leaves the row untouched.
  if (toets.Groep() == nullptr || toets.Vak() == nullptr)
    throw ENotilo(Format("Toets \"%s\" kan niet bewaard worden zonder groep en vak", toets.Code().c_str()));
  // Only creates pass an ID (see MapObjectToRow), so an update never resends which gradebook the
  // row belongs to.
  if (notiloID != nullptr) row["NotiloID"] = *notiloID;
  row["GroepID"] = OIDAsInt64(toets.Groep());
  row["VakID"] = OIDAsInt64(toets.Vak());
  row["Code"] = toets.Code();
  row["Omschrijving"] = toets.Omschrijving();
  switch (toets.PuntBron()) {
    case pbIngegeven: row["BronType"] = "btIngave"; break;
    case pbBerekend: row["BronType"] = "btBerekend"; break;
    case pbOnbekend: row["BronType"] = "btOnbekend"; break;
    // Reached only after several members were written; the row is partly filled when this throws.
    default: throw ENotilo(Format("Unknown bron type : %d", static_cast<int>(toets.PuntBron())));
  }
  row["Datum"] = DateTimeToISO(false, toets.Datum());
  row["Maximum"] = FixedToJSON(toets.Maximum());
  row["TypeBeoordelingID"] = OIDAsInt64(toets.TypeBeoordeling());
  row["Flags"] = toets.Flags();
  row["ValueType"] = static_cast<int>(toets.ValueType());
  row["AangemaaktDoor"] = toets.AangemaaktDoor();
  row["PublicatieDatum"] = toets.PublicatieDatum();
  if (const auto* ingave = dynamic_cast<const TIngaveToets*>(&toets)) {
    row["Gewenst"] = FixedToJSON(ingave->Gewenst());
    row["Competenties"] = ingave->Competenties();
    if (ingave->VolgendeToets() != nullptr) row["VolgendeToetsID"] = OIDAsInt64(ingave->VolgendeToets());
  } else if (const auto* bereken = dynamic_cast<const TBerekenToets*>(&toets)) {
    row["Formule"] = bereken->Formule();
    if (bereken->HasRapportPeriode()) {
      row["Periodecode"] = bereken->RapportPeriode()->Code();
      row["Periodeomschrijving"] = bereken->RapportPeriode()->Omschrijving();
    }
  }
}

template <TPerObjectState State>
void TVisToets_Writer<State>::MapObjectToRow(TJSONData& row) {
  const int64_t notiloID = this->GetNotiloID();
  // The address of the local is passed only for posCreate; the pointer is used only within this
  // call.
  ToetsToRow(*static_cast<const TBaseToets*>(this->Visited()), row, State == posCreate ? &notiloID : nullptr);
}

// The template's MapObjectToRow is defined in this file, so both states used by TVisToets_Update
// and TVisToets_Create are instantiated here.
template class TVisToets_Writer<posUpdate>;
template class TVisToets_Writer<posCreate>;

// By the column's values now: its group and subject must carry server IDs, which RowRefersTo
// requires.
bool TVisToets_Finder::IsCreatedRow(const TJSONData& row) {
  const auto& toets = *static_cast<const TBaseToets*>(Visited());
  return RowRefersTo(row, "GroepID", toets.Groep()) && RowRefersTo(row, "VakID", toets.Vak()) &&
         RowString(row, "Code") == toets.Code();
}

// By the keys of the row sent, so a code edited since the unanswered create still finds that row.
bool TVisToets_Finder::IsSentRow(const TJSONData& row, const TJSONData& sent) {
  return RowsShareID(row, sent, "GroepID") && RowsShareID(row, sent, "VakID") && RowsShareText(row, sent, "Code");
}

void RegisterToetsMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  const char* common[] = {"Code", "Omschrijving", "Datum", "Maximum"};
  // OID maps to "ID"; only the entry column class also maps Competenties and Gewenst.
  auto registerClass = [&](const std::string& className, bool ingave) {
    m.RegisterMapping(className, "notilotoets", "OID", "ID");
    for (const char* attr : common) m.RegisterMapping(className, "notilotoets", attr, attr);
    if (ingave) {
      m.RegisterMapping(className, "notilotoets", "Competenties", "Competenties");
      m.RegisterMapping(className, "notilotoets", "Gewenst", "Gewenst");
    }
  };
  registerClass(TBaseToets::StaticClassName(), false);
  registerClass(TIngaveToets::StaticClassName(), true);
  registerClass(TBerekenToets::StaticClassName(), false);
  m.RegisterCollection<TBaseToetsList, TBaseToets>();
  m.RegisterCollection<TIngaveToetsList, TIngaveToets>();
  m.RegisterCollection<TBerekenToetsList, TBerekenToets>();
}

}  // namespace notilo
