/*
 * Describes the teacher's schools as five integer properties and fills a list of them from a
 * web-service reply. The property table writes the public fields through lambdas.
 * ReadSchoolDataList builds one object per element of the reply's "data" array and hands ownership
 * to the list.
 */
#include "server/mdlschooldata.h"

namespace notilo {

const TtiPropertyTable& TSchoolData::ClassProperties() {
  using C = TSchoolData;
  static const TtiPropertyTable table = tiProperties<C>()
                                            .Integer("ISFlags", &C::ISFlags, [](C& c, int32_t v) { c.ISFlags = v; })
                                            .Integer("DVID", &C::DVID, [](C& c, int32_t v) { c.DVID = v; })
                                            .Integer("ISID", &C::ISID, [](C& c, int32_t v) { c.ISID = v; })
                                            .Integer("SCID", &C::SCID, [](C& c, int32_t v) { c.SCID = v; })
                                            .Integer("PSID", &C::PSID, [](C& c, int32_t v) { c.PSID = v; });
  return table;
}

TSchoolData* TSchoolDataList::Add(std::unique_ptr<TSchoolData> item) {
  // The pointer is taken before the move, because item is empty afterwards.
  TSchoolData* raw = item.get();
  TBaseObjectList::Add(std::move(item));
  return raw;
}

void ReadSchoolDataList(const TJSONData& reply, TSchoolDataList& list) {
  if (!reply.is_object()) return;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return;
  for (const TJSONData& element : *data) {
    auto school = std::make_unique<TSchoolData>();
    // If a member fails to convert, this school is destroyed with its unique_ptr, while schools
    // already appended stay in the list.
    school->DVID = RowConvertInteger(element, "DVID");
    school->ISFlags = RowConvertInteger(element, "ISFlags");
    school->ISID = RowConvertInteger(element, "ISID");
    school->SCID = RowConvertInteger(element, "SCID");
    school->PSID = RowConvertInteger(element, "PSID");
    list.Add(std::move(school));
  }
}

}  // namespace notilo
