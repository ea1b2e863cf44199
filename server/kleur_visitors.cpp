/*
 * Fills a colour's row for the writers and registers colours with the code-list mappings the other
 * kinds share.
 */
#include "server/kleur_visitors.h"

namespace notilo {

void CodeKleurToRow(const TCodeKleur& item, int64_t notiloID, TJSONData& row) {
  row["Code"] = item.Code();
  row["Omschrijving"] = item.Omschrijving();
  row["Extra"] = item.Kleur();
  row["ParameterType"] = item.ParameterType();
  // A gradebook ID of 0 sends no NotiloID.
  if (notiloID != 0) row["NotiloID"] = notiloID;
}

void RegisterKleurMappings() { RegisterCodeKleurMappings<TKleur, TKleurList>(); }

}  // namespace notilo
