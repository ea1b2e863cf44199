#pragma once
// Candidate sources and candidate lesson groups of the logged-on teacher, as
// the administration lists them for one school, and how they become the
// server records TBronData and TLesGroep.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/baseopf.h"
#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"
#include "server/restrow.h"

namespace notilo {

// The administration's kind of a candidate source; other numbers the server
// sends are kept as they are.
enum class TQzBronDataType : int32_t { bdtKlas = 0, bdtKlasGroep = 1, bdtLesEenheid = 2 };

class TQzBronData : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TQzBronData, TBaseObject)
public:
  using TBaseObject::TBaseObject;

  int32_t ID = 0;
  TQzBronDataType BronDataType = TQzBronDataType::bdtKlas;
  std::string Code;
  std::string Omschrijving;
  TBronType BronType = btOnbekend;
  int32_t InstellingID = 0;
};

class TQzBronDataList : public TBaseObjectList {
  NOTILO_TI_CLASS(TQzBronDataList, TBaseObjectList)
public:
  TQzBronDataList() : TBaseObjectList(nullptr, true) {}
  TQzBronData* GetItems(int i) const { return ItemAs<TQzBronData>(i); }
  TQzBronData* Add(std::unique_ptr<TQzBronData> item);
};

// One source of a candidate group: 0 class, 1 class group, 2 lesson unit, or
// the server's own number.
class TBronGroepItem {
public:
  int32_t ID = 0;
  int32_t BronDataType = 0;
  int32_t InstellingID = 0;
};

// The sources of one candidate group.
class TBronGroepItems {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TBronGroepItem* GetItems(int i) const { return items_.at(static_cast<size_t>(i)).get(); }
  TBronGroepItem* Add();
  // The same sources, in any order.
  bool IsSame(const TBronGroepItems& other) const;

private:
  std::vector<std::unique_ptr<TBronGroepItem>> items_;
};

// Candidate groups by group key, in the order they were read; owns them.
class TBronGroepList {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  int Key(int i) const { return items_.at(static_cast<size_t>(i)).first; }
  TBronGroepItems* GetItems(int i) const { return items_.at(static_cast<size_t>(i)).second.get(); }
  TBronGroepItems* Add(int key);
  void Delete(int i) { items_.erase(items_.begin() + i); }

private:
  std::vector<std::pair<int, std::unique_ptr<TBronGroepItems>>> items_;
};

// The route by which a school offers the teacher's groups.
enum TSchoolRoute { srLesverdeling, srKlasTitularis, srMijnGroepen, srVakTitularis };

// The first of the flags 0x800, 0x2000, 0x10000 that is set decides.
TSchoolRoute SchoolRouteOf(int32_t isFlags);
// The query's TypeID: 1 to 4.
int SchoolRouteTypeID(TSchoolRoute route);
TBronType SchoolRouteBronType(TSchoolRoute route);
// The status text shown while the route's candidate sources are read.
const char* SchoolRouteStatus(TSchoolRoute route);

// Appends one candidate source read from an element of "LesGroepKandidaatDeel";
// an element that is no object raises EConvertError.
void ReadQzBronData(const TJSONData& element, TSchoolRoute route, bool severalSchools, TQzBronDataList& list);
// Adds the candidate groups of a "LesGroepKandidaat" reply; the number of
// groups (lesson distribution) or elements read. A reply without a "data"
// array adds nothing.
int ReadBronGroepen(const TJSONData& reply, TSchoolRoute route, TBronGroepList& list);

// The candidate sources as server records, each traced.
std::unique_ptr<TBronDataList> QzBronDataToBronDataList(const TQzBronDataList& list);
// The candidate groups, of equal ones the first, as lesson groups, each traced.
std::unique_ptr<TLesGroepList> BronGroepenToLesGroepList(TBronGroepList& list);

}  // namespace notilo
