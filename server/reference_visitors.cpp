#include "server/reference_visitors.h"

#include "base/textutil.h"
#include "server/vak_visitors.h"

namespace notilo {

bool TVisCodeKleurReferences_Read::AcceptVisitor() {
  const TtiObject* visited = Visited();
  return LogAcceptance(visited != nullptr && visited->Is<TReferenceCount>() && visited->Owner() != nullptr &&
                       visited->Owner()->Is<TCodeKleur>());
}

// The service is asked only what its readers ask (the gradebook's columns and
// points); which rows use the item is decided here. A service may refuse a
// filter it does not know, or ignore it and answer every row.
void TVisCodeKleurReferences_Read::DoExecute(TRESTConnection& connection) {
  auto* count = static_cast<TReferenceCount*>(Visited());
  const auto* item = static_cast<const TCodeKleur*>(Visited()->Owner());
  const std::string notilo = NotiloQuery(*this);
  const int64_t id = OIDAsInt64(item);
  int found = 0;
  if (item->Is<TTypeBeoordeling>()) {
    const TJSONRows columns = connection.RESTGetRows("notilotoets", "", notilo);
    for (size_t i = 0; i < columns.Count(); ++i)
      if (RowInt64(columns[i], "TypeBeoordelingID", 0) == id) ++found;
  }
  const bool byCode = item->Is<TAfwezigCode>() && !item->Code().empty();
  const TJSONRows punten = connection.RESTGetRows("NotiloPunt", "", notilo);
  for (size_t i = 0; i < punten.Count(); ++i) {
    const TJSONRow row = punten[i];
    if (RowInt64(row, "SymboolID", 0) == id || (byCode && SameText(RowString(row, "Afwezigheidscode"), item->Code())))
      ++found;
  }
  count->SetCount(found);
}

}  // namespace notilo
