#include "server/vak_visitors.h"

#include "server/groep_visitors.h"

namespace notilo {

int64_t OIDAsInt64(const TtiObject* obj) {
  int64_t id = 0;
  return obj != nullptr && obj->OID().TryAsInt64(id) ? id : 0;
}

void TVisVak_ReadList::MapRowToObject(const TJSONRow& row) {
  TGroep* groep = FindOrAddReferencedGroep(RowConvertInt64(row, "GroepID"));
  TVak* vak = groep->Vakken()->FindOrAdd(RowConvertInt64(row, "ID"));
  // A subject whose change or delete the store has not confirmed keeps it: the
  // read of another group's subjects, which answers every subject, never undoes it.
  const TPerObjectState state = vak->ObjectState();
  if (state == posCreate || state == posUpdate || state == posDelete) return;
  vak->SetGroep(groep);
  vak->SetNaam(RowString(row, "Naam"));
  vak->SetCode(RowString(row, "Code"));
  vak->SetIV_ID(RowInteger(row, "OrigineelVakID", 0));
  vak->SetObjectState(posClean);
  // What tells its row from others, as the writers send it (see KeysMayChange).
  vak->KeepConfirmedRow(TJSONData{{"GroepID", OIDAsInt64(groep)}, {"Code", vak->Code()}}.dump());
}

template <TPerObjectState State>
void TVisVak_Writer<State>::MapObjectToRow(TJSONData& row) {
  const auto& vak = *static_cast<const TVak*>(this->Visited());
  row["Code"] = vak.Code();
  row["Naam"] = vak.Naam();
  row["GroepID"] = OIDAsInt64(vak.Groep());
  row["PubliekeNaam"] = vak.PubliekeOmschrijving();
}

template class TVisVak_Writer<posUpdate>;
template class TVisVak_Writer<posCreate>;

bool TVisVak_Finder::IsCreatedRow(const TJSONData& row) {
  const auto& vak = *static_cast<const TVak*>(Visited());
  return RowRefersTo(row, "GroepID", vak.Groep(), TIDForm::NumberOrText) && RowString(row, "Code") == vak.Code();
}

bool TVisVak_Finder::IsSentRow(const TJSONData& row, const TJSONData& sent) {
  return RowsShareID(row, sent, "GroepID", TIDForm::NumberOrText) && RowsShareText(row, sent, "Code");
}

void RegisterVakMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  const char* pairs[][2] = {
      {"OID", "ID"}, {"Naam", "Naam"}, {"Code", "Code"}, {"IV_ID", "OrigineelVakID"}, {"PubliekeOmschrijving", "PubliekeNaam"}};
  for (const auto& [attr, col] : pairs) m.RegisterMapping<TVak>("notilovak", attr, col);
  m.RegisterCollection<TVakList, TVak>();
}

}  // namespace notilo
