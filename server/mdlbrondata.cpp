/*
 * Turns the administration's candidate replies into server records. ReadQzBronData appends one
 * candidate source per element, shaping code and description by route and by whether several
 * schools take part. ReadBronGroepen gathers a candidate-group reply into groups of sources by
 * key. The converters copy sources into TBronData records. They also turn groups into lesson
 * groups after dropping those equal to an earlier one, logging each record at debug level.
 */
#include "server/mdlbrondata.h"

#include "base/format.h"
#include "opf/log.h"

namespace notilo {

namespace {

const char* const kBronDataTypeNames[] = {"bdtKlas", "bdtKlasGroep", "bdtLesEenheid", "bdtPeriode", "bdtIngerichtVak",
                                          "bdtVakOnderdeel"};

const char* BronDataTypeIdent(TBronDataType type) {
  const int i = static_cast<int>(type);
  // Indexes outside the six names give an empty name instead of reading past the table.
  return i >= 0 && i < 6 ? kBronDataTypeNames[i] : "";
}

}  // namespace

const TtiPropertyTable& TQzBronData::ClassProperties() {
  using C = TQzBronData;
  // Built on the first call; BronDataType is passed through int32 both ways for the Integer
  // property.
  static const TtiPropertyTable table =
      tiProperties<C>()
          .Integer("ID", &C::ID, [](C& c, int32_t v) { c.ID = v; })
          .Integer("BronDataType", [](const C& c) { return static_cast<int32_t>(c.BronDataType); },
                   [](C& c, int32_t v) { c.BronDataType = static_cast<TQzBronDataType>(v); })
          .Text("Code", &C::Code, [](C& c, const std::string& v) { c.Code = v; })
          .Text("Omschrijving", &C::Omschrijving, [](C& c, const std::string& v) { c.Omschrijving = v; })
          .Enumeration("BronType", {"btOnbekend", "btMijnleerlingen", "btRapport", "btLesverdeling", "btKlastitularis"},
                       &C::BronType, [](C& c, TBronType v) { c.BronType = v; })
          .Integer("InstellingID", &C::InstellingID, [](C& c, int32_t v) { c.InstellingID = v; });
  return table;
}

TQzBronData* TQzBronDataList::Add(std::unique_ptr<TQzBronData> item) {
  TQzBronData* raw = item.get();
  TBaseObjectList::Add(std::move(item));
  return raw;
}

TBronGroepItem* TBronGroepItems::Add() {
  items_.push_back(std::make_unique<TBronGroepItem>());
  return items_.back().get();
}

bool TBronGroepItems::IsSame(const TBronGroepItems& other) const {
  // Counts must be equal. Then each item here needs some item in other with the same ID, kind and
  // InstellingID. One item of other may match several, so {A, A, B} and {A, B, B} compare as the
  // same.
  if (Count() != other.Count()) return false;
  for (int i = Count() - 1; i >= 0; --i) {
    const TBronGroepItem* item = GetItems(i);
    bool found = false;
    for (int j = other.Count() - 1; j >= 0 && !found; --j) {
      const TBronGroepItem* o = other.GetItems(j);
      found = o->ID == item->ID && o->BronDataType == item->BronDataType && o->InstellingID == item->InstellingID;
    }
    if (!found) return false;
  }
  return true;
}

TBronGroepItems* TBronGroepList::Add(int key) {
  // Each call appends a new group, even for a key already present.
  items_.emplace_back(key, std::make_unique<TBronGroepItems>());
  return items_.back().second.get();
}

TSchoolRoute SchoolRouteOf(int32_t isFlags) {
  // Tested in this order, so flags 0x2800 give srLesverdeling; none of the three gives
  // srVakTitularis.
  if (isFlags & 0x800) return srLesverdeling;
  if (isFlags & 0x2000) return srKlasTitularis;
  if (isFlags & 0x10000) return srMijnGroepen;
  return srVakTitularis;
}

// Follows the enum order: srLesverdeling gives 1, up to srVakTitularis at 4.
int SchoolRouteTypeID(TSchoolRoute route) { return static_cast<int>(route) + 1; }

TBronType SchoolRouteBronType(TSchoolRoute route) {
  switch (route) {
    case srLesverdeling: return btLesverdeling;
    case srKlasTitularis: return btKlastitularis;
    case srMijnGroepen: return btMijnleerlingen;
    case srVakTitularis: break;
  }
  return btRapport;
}

const char* SchoolRouteStatus(TSchoolRoute route) {
  switch (route) {
    case srLesverdeling: return "kandidaat groepen ophalen uit lesverdeling";
    case srKlasTitularis: return "Kandidaat groepen ophalen uit Klastitularis";
    case srMijnGroepen: return "Kandidaat groepen ophalen uit mijn groepen.";
    case srVakTitularis: break;
  }
  return "Kandidaat groepen ophalen uit vaktitularissen.";
}

void ReadQzBronData(const TJSONData& element, TSchoolRoute route, bool severalSchools, TQzBronDataList& list) {
  // Read with defaults, a stray value would become a candidate source with ID 0.
  if (!element.is_object())
    throw EConvertError(Format("Element of \"LesGroepKandidaatDeel\" of type %s is no object", element.type_name()));
  auto record = std::make_unique<TQzBronData>();
  // Missing members give ID 0, InstellingID 0 and empty texts.
  record->ID = RowInteger(element, "THEID", 0);
  record->Omschrijving = RowString(element, "Omschrijving");
  record->Code = RowString(element, "KLCode");
  record->InstellingID = RowInteger(element, "InstellingID", 0);
  record->BronType = SchoolRouteBronType(route);
  // With several schools, ISCode tags both texts: code "3A" with ISCode "X" gives "3A (X)", and
  // the description gets " (School: X)".
  const std::string isc = severalSchools ? RowString(element, "ISCode") : std::string();
  if (severalSchools) {
    record->Code += " (" + isc + ")";
    record->Omschrijving += " (School: " + isc + ")";
  }
  // Other routes keep bdtKlas; the number is cast unchecked.
  if (route == srLesverdeling || route == srMijnGroepen)
    record->BronDataType = static_cast<TQzBronDataType>(RowInteger(element, "BronType", 0));
  // A non-class lesson-distribution source rebuilds its code as KLCode/DetailCode, dropping the
  // tag added above; "3A" and "WI" give "3A/WI". The description becomes code/DetailDescr only
  // when DetailDescr differs from that code, and only then is retagged.
  if (route == srLesverdeling && record->BronDataType != TQzBronDataType::bdtKlas) {
    record->Code = RowString(element, "KLCode") + "/" + RowString(element, "DetailCode");
    const std::string detail = RowString(element, "DetailDescr");
    const bool rebuilt = record->Code != detail;
    if (rebuilt) record->Omschrijving = record->Code + "/" + detail;
    if (severalSchools) {
      record->Code += " (" + isc + ")";
      if (rebuilt) record->Omschrijving += " (School: " + isc + ")";
    }
  }
  list.Add(std::move(record));
}

int ReadBronGroepen(const TJSONData& reply, TSchoolRoute route, TBronGroepList& list) {
  if (!reply.is_object()) return 0;
  auto data = reply.find("data");
  // A reply of another shape adds nothing and returns 0, without an error.
  if (data == reply.end() || !data->is_array()) return 0;
  int count = 0;
  if (route == srLesverdeling) {
    TBronGroepItems* current = nullptr;
    int previousKey = 0;
    // Walks the elements from the last. Runs of the same LTD_ID form one group, so keys 7, 7, 9
    // give group 9 and then group 7. A key that recurs after another key starts a further group.
    for (int i = static_cast<int>(data->size()) - 1; i >= 0; --i) {
      const TJSONData& element = (*data)[static_cast<size_t>(i)];
      // A malformed element is dropped; the walk goes on.
      if (!element.is_object()) continue;
      const int key = RowInteger(element, "LTD_ID", -1);
      // The first object element always opens a group, even when its key is 0 like previousKey's
      // start.
      if (current == nullptr || key != previousKey) {
        current = list.Add(key);
        previousKey = key;
        ++count;
      }
      TBronGroepItem* item = current->Add();
      // The source is the class group if its key is positive, else the lesson unit, else the
      // class, with kinds 1, 2 and 0.
      if (const int klasGroep = RowInteger(element, "LVG_KLASGROEP_FK", -1); klasGroep > 0) {
        item->ID = klasGroep;
        item->BronDataType = 1;
      } else if (const int lesEenheid = RowInteger(element, "LVG_LESEENHEID_FK", -1); lesEenheid > 0) {
        item->ID = lesEenheid;
        item->BronDataType = 2;
      } else {
        // May be -1 when LVG_KLAS_FK is missing too.
        item->ID = RowInteger(element, "LVG_KLAS_FK", -1);
        item->BronDataType = 0;
      }
      item->InstellingID = RowInteger(element, "InstellingID", 0);
    }
    return count;
  }
  // Other routes make one group per element, keyed by THEID, holding that element as its only
  // source. Here an element that is no object throws instead of being skipped.
  for (const TJSONData& element : *data) {
    if (!element.is_object()) throw EConvertError("Element of \"LesGroepKandidaat\" is no object");
    const int id = RowInteger(element, "THEID", -1);
    // Only srMijnGroepen reads a kind; other routes count every source as a class.
    const int bronDataType = route == srMijnGroepen ? RowConvertInteger(element, "BronType") : 0;
    TBronGroepItem* item = list.Add(id)->Add();
    item->ID = id;
    item->BronDataType = bronDataType;
    item->InstellingID = RowInteger(element, "InstellingID", 0);
    ++count;
  }
  return count;
}

std::unique_ptr<TBronDataList> QzBronDataToBronDataList(const TQzBronDataList& list) {
  auto result = std::make_unique<TBronDataList>();
  // Presized, so record i is filled from source i.
  result->SetLength(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    const TQzBronData* source = list.GetItems(i);
    TBronData* record = result->GetItems(i);
    record->ID = source->ID;
    record->Code = source->Code;
    record->Omschrijving = source->Omschrijving;
    record->InstellingID = source->InstellingID;
    const int32_t kind = static_cast<int32_t>(source->BronDataType);
    // A kind outside 0..2 leaves the record's initial BronDataType.
    if (kind >= 0 && kind <= 2) record->BronDataType = static_cast<TBronDataType>(kind);
    switch (source->BronType) {
      case btMijnleerlingen: record->LesgroepType = ltMijnLeerlingen; break;
      case btRapport: record->LesgroepType = ltRapport; break;
      case btLesverdeling: record->LesgroepType = ltLesverdeling; break;
      case btKlastitularis: record->LesgroepType = ltKlasTitularis; break;
      case btOnbekend: break;
    }
    LogFmt(lsDebug, "Bron %.2d : %d [%s] %s (%s)", i + 1, record->ID, record->Code.c_str(), record->Omschrijving.c_str(),
           BronDataTypeIdent(record->BronDataType));
  }
  return result;
}

std::unique_ptr<TLesGroepList> BronGroepenToLesGroepList(TBronGroepList& list) {
  // Deleting from the end keeps the indexes still to visit valid; group i goes when any earlier
  // group has the same sources.
  for (int i = list.Count() - 1; i >= 0; --i) {
    for (int j = 0; j < i; ++j) {
      if (list.GetItems(j)->IsSame(*list.GetItems(i))) {
        list.Delete(i);
        break;
      }
    }
  }
  auto result = std::make_unique<TLesGroepList>();
  for (int i = 0; i < list.Count(); ++i) {
    TLesGroep* groep = result->AddItem();
    // Every group gets ltLesverdeling, whatever route supplied it.
    groep->LesgroepType = ltLesverdeling;
    LogFmt(lsDebug, "+--Groep %.2d : [%s]", i + 1, groep->Omschrijving.c_str());
    const TBronGroepItems* items = list.GetItems(i);
    for (int b = 0; b < items->Count(); ++b) {
      TBronData* record = groep->Bronnen()->AddItem();
      record->ID = items->GetItems(b)->ID;
      // A number the model has no kind for leaves the record's initial kind.
      if (const int32_t kind = items->GetItems(b)->BronDataType; kind >= bdtKlas && kind <= bdtVakOnderdeel)
        record->BronDataType = static_cast<TBronDataType>(kind);
      record->InstellingID = items->GetItems(b)->InstellingID;
      LogFmt(lsDebug, "     +-- Bron %.2d (%.8X): %d [%s] %s (%s)", b + 1,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)), record->ID, record->Code.c_str(),
             record->Omschrijving.c_str(), BronDataTypeIdent(record->BronDataType));
    }
  }
  return result;
}

}  // namespace notilo
