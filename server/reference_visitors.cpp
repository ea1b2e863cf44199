#include "server/reference_visitors.h"

#include "server/adminrecords.h"
#include "server/vak_visitors.h"

namespace notilo {

bool TVisCodeKleurReferences_Read::AcceptVisitor() {
  const TtiObject* visited = Visited();
  return LogAcceptance(visited != nullptr && visited->Is<TReferenceCount>() && visited->Owner() != nullptr &&
                       visited->Owner()->Is<TCodeKleur>());
}

void TVisCodeKleurReferences_Read::DoExecute(TRESTConnection& connection) {
  auto* count = static_cast<TReferenceCount*>(Visited());
  const auto* item = static_cast<const TCodeKleur*>(Visited()->Owner());
  const std::string notilo = NotiloQuery(*this);
  const std::string id = std::to_string(OIDAsInt64(item));
  // One row is enough to know the item is in use.
  auto uses = [&](const std::string& resource, const std::string& filter) {
    const TJSONData rows = connection.RESTGetList(resource, "", notilo + "&" + filter + "&Limit=1");
    return rows.is_array() ? static_cast<int>(rows.size()) : 0;
  };
  int found = uses("NotiloPunt", "SymboolID=" + id);
  if (item->Is<TTypeBeoordeling>()) found += uses("notilotoets", "TypeBeoordelingID=" + id);
  if (item->Is<TAfwezigCode>() && !item->Code().empty())
    found += uses("NotiloPunt", "Afwezigheidscode=" + QueryValue(item->Code()));
  count->SetCount(found);
}

}  // namespace notilo
