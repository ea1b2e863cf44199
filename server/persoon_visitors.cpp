/*
 * Copies a person row's fields into a TPersoon, and registers the person attributes and list with
 * the class mapping manager.
 */
#include "server/persoon_visitors.h"

namespace notilo {

void RowToPersoon(const TJSONRow& row, TPersoon& persoon) {
  persoon.SetNaam(RowString(row, "Naam"));
  persoon.SetVoornaam(RowString(row, "Voornaam"));
  const std::string geslacht = RowString(row, "Geslacht");
  // Only a first letter 'M' or 'm' gives man; an empty Geslacht or any other letter gives vrouw.
  persoon.SetGeslacht(!geslacht.empty() && (geslacht[0] == 'M' || geslacht[0] == 'm') ? man : vrouw);
  persoon.SetGeboortedatum(RowISODate(row, "Geboortedatum"));
}

void RegisterPersoonMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  for (const char* attr : {"OID", "Naam", "Voornaam", "Geslacht", "Geboortedatum"})
    m.RegisterMapping<TPersoon>("notilopersoon", attr, std::string(attr) == "OID" ? "ID" : attr);
  m.RegisterCollection<TPersoonList, TPersoon>();
}

}  // namespace notilo
