#include "server/punt_visitors.h"

#include <algorithm>
#include <vector>

#include "server/vak_visitors.h"

namespace notilo {

namespace {

// Symbols are the gradebook's own coded parameters; the service keeps their ID.
TtiObject* FindSymbol(int64_t id) {
  const TConfiguratie* configuratie = GNotilo()->Configuratie();
  for (const TCodeKleurList* list : std::initializer_list<const TCodeKleurList*>{
           configuratie->TypeBeoordelingen(), configuratie->AfwezigCodes(), configuratie->Colors()}) {
    if (TCodeKleur* found = list->FindByID(id)) return found;
  }
  return nullptr;
}

}  // namespace

std::string TVisPunt_ReadList::GetQueryParams() {
  const TtiObject* owner = Visited()->Owner();
  std::string query = NotiloQuery(*this);
  if (owner != nullptr && owner->Is<TGroep>()) query += "&Groep=" + owner->OID().AsString();
  return query;
}

void TVisPunt_ReadList::PrepareRows(const TJSONRows& rows) {
  // A group's read must not cost a walk over every point of the gradebook. A
  // point keeps its pupil and its column, so the points a row can name by ID
  // are reached through the pupils and columns the rows name.
  std::unordered_set<int64_t> persoonIDs, toetsIDs;
  for (size_t i = 0; i < rows.Count(); ++i) {
    const TJSONRow row = rows[i];
    if (!row.IsObject()) continue;
    persoonIDs.insert(RowID(row, "PersoonID"));
    toetsIDs.insert(RowID(row, "ToetsID"));
  }
  lookups_.reset();
  pool_.release();
  TLookups& lookups = lookups_.emplace(&pool_);
  lookups.Punten.reserve(rows.Count());
  lookups.ByPupilAndColumn.reserve(rows.Count());
  const TNotilo& notilo = *GNotilo();
  const TBasePuntList& all = *notilo.Punten();
  // The gradebook's points among them, in the order of its list, so the first of two alike wins as in a list search.
  std::vector<std::pair<uint64_t, TBasePunt*>> inOrder;
  const auto collect = [&](const TPuntReferrers& referrers) {
    for (TBasePunt* punt : referrers.Punten())
      if (const uint64_t place = all.FirstPlaceOf(punt); place != 0) inOrder.emplace_back(place, punt);
  };
  for (TtiObject* item : *notilo.Leerlingen()) {
    auto* leerling = static_cast<TLeerling*>(item);
    if (const int64_t id = OIDAsInt64(leerling); persoonIDs.count(id)) {
      lookups.Leerlingen.emplace(id, leerling);
      collect(leerling->ReferringPunten());
    }
  }
  std::unordered_set<const TBaseToets*> columns;
  for (TtiObject* groep : *notilo.Groepen())
    for (TtiObject* item : *static_cast<TGroep*>(groep)->Toetsen()) {
      auto* toets = static_cast<TBaseToets*>(item);
      if (const int64_t id = OIDAsInt64(toets); toetsIDs.count(id)) {
        if (lookups.Toetsen.emplace(id, toets).second) columns.insert(toets);
        collect(toets->ReferringPunten());
      }
    }
  std::sort(inOrder.begin(), inOrder.end());
  // A point of a named pupil in a named column was collected twice.
  inOrder.erase(std::unique(inOrder.begin(), inOrder.end()), inOrder.end());
  for (const auto& [place, punt] : inOrder) {
    lookups.Punten.emplace(OIDAsInt64(punt), punt);
    if (!IsDeletedState(*punt) && columns.count(punt->Toets()))
      lookups.ByPupilAndColumn.emplace(std::make_pair(punt->Leerling(), punt->Toets()), punt);
  }
}

void RowToPunt(const TJSONRow& row, TBasePunt& punt) {
  punt.SetAfwezigheidsCode(RowString(row, "Afwezigheidscode"));
  punt.SetCommentaar(RowString(row, "Commentaar"));
  if (RowBoolean(row, "EmptyValue", false)) {
    punt.ClearValue();
    return;
  }
  auto* bereken = punt.IsBerekend() ? static_cast<TBerekenPunt*>(&punt) : nullptr;
  if (bereken != nullptr) {
    const bool typedOver = RowString(row, "Tekst", "-") == "+";
    // A point still typed over after its value was cleared has no value object
    // left; switching the mark off and on again makes one, so the row's value lands.
    if (typedOver && bereken->TochIngegeven() && bereken->CurrentValue() == nullptr) bereken->SetTochIngegeven(false);
    bereken->SetTochIngegeven(typedOver);
    // A calculated point that is not typed over keeps the value of its formula.
    if (!typedOver) return;
  }
  TPuntValue* value = punt.GetValue();
  if (value == nullptr) return;
  switch (punt.GetValueType()) {
    case vtNumerical:
      if (RowHas(row, "Numeriek")) value->SetAsFloat(RowFixed(row, "Numeriek"));
      break;
    case vtCharacter:
      if (RowHas(row, "Tekst")) value->SetAsString(RowString(row, "Tekst"));
      break;
    case vtSymbol: {
      const int64_t symbolID = RowID(row, "SymboolID");
      if (symbolID > 0) {
        if (TtiObject* symbol = FindSymbol(symbolID)) value->SetAsSymbol(symbol);
      }
      break;
    }
    default:
      break;
  }
}

void TVisPunt_ReadList::MapRowToObject(const TJSONRow& row) {
  const int64_t id = RowID(row, "ID");
  const int64_t persoonID = RowID(row, "PersoonID");
  const int64_t toetsID = RowID(row, "ToetsID");
  if (id <= 0 || persoonID <= 0 || toetsID <= 0) return;
  TLookups& lookups = *lookups_;
  const auto leerling = lookups.Leerlingen.find(persoonID);
  if (leerling == lookups.Leerlingen.end()) throw ENotilo("Ongekend persoon: " + std::to_string(persoonID));
  TBasePunt* punt = nullptr;
  if (const auto found = lookups.Punten.find(id); found != lookups.Punten.end()) punt = found->second;
  if (punt == nullptr) {
    const auto toets = lookups.Toetsen.find(toetsID);
    if (toets == lookups.Toetsen.end()) throw ENotilo("Ongekende toets: " + std::to_string(toetsID));
    // Looked up here rather than in the list, whose index every added point renews.
    const auto key = std::make_pair(static_cast<const TLeerling*>(leerling->second), static_cast<const TBaseToets*>(toets->second));
    if (const auto found = lookups.ByPupilAndColumn.find(key); found != lookups.ByPupilAndColumn.end()) {
      punt = found->second;
      lookups.Punten.erase(OIDAsInt64(punt));
      punt->OID().SetAsInt64(id);
    } else {
      punt = GNotilo()->Punten()->AddReadPunt(toets->second, leerling->second, id);
      lookups.ByPupilAndColumn.emplace(key, punt);
    }
    lookups.Punten.emplace(id, punt);
  }
  RowToPunt(row, *punt);
  punt->SetObjectState(posClean);
  // The gradebook-wide list owns every point already; another list refers to it once.
  auto* visited = static_cast<TBasePuntList*>(Visited());
  if (!visited->OwnsObjects() && visited->PlacesOf(punt) == 0) visited->Add(static_cast<TtiObject*>(punt));
}

void PuntToRow(TBasePunt& punt, int64_t notiloID, TJSONData& row) {
  row["NotiloID"] = notiloID;
  row["Afwezigheidscode"] = punt.AfwezigheidsCode();
  row["Commentaar"] = punt.Commentaar();
  const bool empty = punt.IsEmpty();
  row["EmptyValue"] = empty;
  if (const auto* bereken = dynamic_cast<const TBerekenPunt*>(&punt)) row["Tekst"] = bereken->TochIngegeven() ? "+" : "-";
  if (!empty) {
    TPuntValue* value = punt.GetValue();
    switch (punt.GetValueType()) {
      case vtNumerical: row["Numeriek"] = FixedToJSON(value->GetAsFloat()); break;
      case vtCharacter: row["Tekst"] = value->GetAsString(); break;
      case vtSymbol: row["SymboolID"] = OIDAsInt64(value->GetAsSymbol()); break;
      default: break;
    }
  }
  row["PersoonID"] = OIDAsInt64(punt.Leerling());
  row["ToetsID"] = OIDAsInt64(punt.Toets());
}

template <TPerObjectState State>
void TVisPunt_UpdateCreate<State>::MapObjectToRow(TJSONData& row) {
  auto& punt = *static_cast<TBasePunt*>(this->Visited());
  if (State == posUpdate) row["ID"] = OIDAsInt64(&punt);
  PuntToRow(punt, this->GetNotiloID(), row);
}

template class TVisPunt_UpdateCreate<posUpdate>;
template class TVisPunt_UpdateCreate<posCreate>;

std::string TVisPunt_Finder::CreatedRowQuery() {
  const TBaseToets* toets = static_cast<const TBasePunt*>(Visited())->Toets();
  if (toets == nullptr || toets->Groep() == nullptr) return std::string();
  return NotiloQuery(*this) + "&Groep=" + toets->Groep()->OID().AsString();
}

bool TVisPunt_Finder::IsCreatedRow(const TJSONData& row) {
  const auto& punt = *static_cast<const TBasePunt*>(Visited());
  return RowRefersTo(row, "PersoonID", punt.Leerling()) && RowRefersTo(row, "ToetsID", punt.Toets());
}

bool TVisPunt_Finder::IsSentRow(const TJSONData& row, const TJSONData& sent) {
  return RowsShareID(row, sent, "PersoonID") && RowsShareID(row, sent, "ToetsID");
}

void RegisterPuntMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  for (const char* className : {TBasePunt::StaticClassName(), TIngavePunt::StaticClassName(), TBerekenPunt::StaticClassName()}) {
    m.RegisterMapping(className, "NotiloPunt", "OID", "ID");
    m.RegisterMapping(className, "NotiloPunt", "AfwezigheidsCode", "Afwezigheidscode");
    m.RegisterMapping(className, "NotiloPunt", "Commentaar", "Commentaar");
  }
  m.RegisterCollection<TBasePuntList, TBasePunt>();
  m.RegisterCollection<TIngavePuntList, TIngavePunt>();
  m.RegisterCollection<TBerekenPuntList, TBerekenPunt>();
  // The gradebook-wide list is read and walked like the others.
  m.RegisterCollection<TGlobalPuntList, TBasePunt>();
}

}  // namespace notilo
