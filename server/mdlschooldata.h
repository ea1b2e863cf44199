#pragma once
// The schools of the logged-on teacher, as the administration lists them.
#include <cstdint>
#include <memory>

#include "core/baseopf.h"
#include "server/restrow.h"

namespace notilo {

class TSchoolData : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TSchoolData, TBaseObject)
public:
  using TBaseObject::TBaseObject;

  // Bit set of the school's way of assigning groups (see SchoolRouteOf).
  int32_t ISFlags = 0;
  int32_t DVID = 0;
  // The school's ID in the administration.
  int32_t ISID = 0;
  int32_t SCID = 0;
  // The teacher's person ID in that school.
  int32_t PSID = 0;
};

class TSchoolDataList : public TBaseObjectList {
  NOTILO_TI_CLASS(TSchoolDataList, TBaseObjectList)
public:
  TSchoolDataList() : TBaseObjectList(nullptr, true) {}
  TSchoolData* GetItems(int i) const { return ItemAs<TSchoolData>(i); }
  TSchoolData* Add(std::unique_ptr<TSchoolData> item);
};

// Appends one school per element of the reply's "data" array; a reply of any
// other shape appends nothing. A member that is no integer, or one outside the
// 32-bit range, raises EConvertError naming it.
void ReadSchoolDataList(const TJSONData& reply, TSchoolDataList& list);

}  // namespace notilo
