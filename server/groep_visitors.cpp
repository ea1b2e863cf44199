/*
 * Maps the open gradebook's groups onto the "notilogroep" resource. The list reader adds or
 * refreshes groups by row ID and records each row's description as confirmed. The writers send the
 * description, and the create also sends the gradebook ID. The finder recognises a group's row
 * again by its description.
 */
#include "server/groep_visitors.h"

namespace notilo {

void TVisGroep_ReadList::MapRowToObject(const TJSONRow& row) {
  // Keyed by the row's ID, so reading again updates the groups already loaded instead of adding
  // duplicates.
  TGroep* groep = static_cast<TGroepList*>(Visited())->FindOrAdd(RowConvertInt64(row, "ID"));
  groep->SetOmschrijving(RowString(row, "Omschrijving"));
  // Marked clean after the fields are set, so loading a group does not queue it for saving.
  groep->SetObjectState(posClean);
  // What tells its row from others, as the writers send it (see KeysMayChange).
  groep->KeepConfirmedRow(TJSONData{{"Omschrijving", groep->Omschrijving()}}.dump());
}

void TVisGroep_Update::MapObjectToRow(TJSONData& row) {
  row["Omschrijving"] = static_cast<const TGroep*>(Visited())->Omschrijving();
}

void TVisGroep_Create::MapObjectToRow(TJSONData& row) {
  // Only a create sends the gradebook ID; an update sends just the description.
  row["NotiloID"] = GetNotiloID();
  row["Omschrijving"] = static_cast<const TGroep*>(Visited())->Omschrijving();
}

bool TVisGroep_Finder::IsCreatedRow(const TJSONData& row) {
  // Matches the description exactly. IsSentRow below compares a row with what was sent through
  // RowsShareText.
  return RowString(row, "Omschrijving") == static_cast<const TGroep*>(Visited())->Omschrijving();
}

bool TVisGroep_Finder::IsSentRow(const TJSONData& row, const TJSONData& sent) {
  return RowsShareText(row, sent, "Omschrijving");
}

TGroep* FindOrAddReferencedGroep(int64_t id) {
  TGroep* groep = GNotilo()->Groepen()->FindOrAdd(id);
  // Only a group that FindOrAdd has just made, still in posCreate, gets the provisional text and
  // is saved. An existing group comes back unchanged.
  if (groep->ObjectState() == posCreate) {
    groep->SetOmschrijving("Onbekende groep met ID " + std::to_string(id));
    groep->Save();
  }
  return groep;
}

void RegisterGroepMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  m.RegisterMapping<TGroep>("notilogroep", "OID", "ID");
  m.RegisterMapping<TGroep>("notilogroep", "Omschrijving", "Omschrijving");
  m.RegisterCollection<TGroepList, TGroep>();
  m.RegisterCollection<TGlobalGroepList, TGroep>();
}

}  // namespace notilo
