/*
 * Maps pupil rows onto model objects. The list read indexes the visited list before the rows
 * arrive, then updates the pupil with each row's ID or appends one. The search fills the visited
 * pupil, found by its administration number. Registration ties pupil attributes to "notilopersoon"
 * columns.
 */
#include "server/leerling_visitors.h"

#include "server/persoon_visitors.h"

namespace notilo {

void TVisLeerling_ReadList::PrepareRows(const TJSONRows& rows) {
  (void)rows;
  // Built once per reply, before any row is mapped; the rows' contents are not needed for it.
  leerlingen_.Build(*static_cast<TLeerlingList*>(Visited()));
}

void TVisLeerling_ReadList::MapRowToObject(const TJSONRow& row) {
  auto* list = static_cast<TLeerlingList*>(Visited());
  TLeerling* leerling = leerlingen_.FindOrAdd(RowConvertInt64(row, "ID"), [list] { return list->AddLeerling(false); });
  // A row without LeerlingID gives -1.
  leerling->SetLL_ID(RowInteger(row, "LeerlingID", -1));
  RowToPersoon(row, *leerling);
  leerling->SetObjectState(posClean);
}

std::string TVisLeerling_SearchLLID::GetQueryParams() {
  return "LeerlingID=" + std::to_string(static_cast<const TLeerling*>(Visited())->LL_ID());
}

void TVisLeerling_SearchLLID::MapRowToObject(const TJSONRow& row) {
  auto* leerling = static_cast<TLeerling*>(Visited());
  // A text ID is kept as sent; any other is converted, so "33.0" or "null" never becomes an OID.
  if (const TJSONData* id = row.Find("ID"))
    leerling->OID().SetAsString(id->is_string() ? id->get<std::string>() : std::to_string(RowConvertInt64(row, "ID")));
  RowToPersoon(row, *leerling);
}

void RegisterLeerlingMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  const char* pairs[][2] = {{"OID", "ID"},           {"LL_ID", "LeerlingID"}, {"Naam", "Naam"},
                            {"Voornaam", "Voornaam"}, {"Geslacht", "Geslacht"}, {"Geboortedatum", "Geboortedatum"}};
  for (const auto& [attr, col] : pairs) m.RegisterMapping<TLeerling>("notilopersoon", attr, col);
  m.RegisterCollection<TLeerlingList, TLeerling>();
  // The gradebook-wide list reads pupils with the same item mappings.
  m.RegisterCollection<TGlobalLeerlingList, TLeerling>();
}

}  // namespace notilo
