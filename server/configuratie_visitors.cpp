/*
 * Reads and writes a gradebook's settings through REST visitors that share the gradebook's own
 * "notilo" record. The reader copies the owner's OID and fills the sort order and row height from
 * the row. The writers first point the settings at their gradebook's ID and then let the generic
 * entity writer send "Naam", "LeerlingSort" and "Rowheight". The registration maps OID, RowHeight
 * and LeerlingSort onto that resource.
 */
#include "server/configuratie_visitors.h"

namespace notilo {

// Selects the record of the open gradebook by its ID.
std::string TVisConfiguratie_Read::GetQueryParams() { return "ID=" + std::to_string(GetNotiloID()); }

void TVisConfiguratie_Read::MapRowToObject(const TJSONRow& row) {
  auto* configuratie = static_cast<TConfiguratie*>(Visited());
  // Gives the settings the gradebook's OID, so that both name the same record.
  if (configuratie->Owner() != nullptr) configuratie->OID() = configuratie->Owner()->OID();
  const int sort = RowInteger(row, "LeerlingSort", 0);
  // Any stored value other than lsNummer, including a missing field read as 0, becomes lsNaam.
  configuratie->SetLeerlingSort(sort == lsNummer ? lsNummer : lsNaam);
  // A row without "Rowheight" gives a height of 20.
  configuratie->SetRowHeight(RowInteger(row, "Rowheight", 20));
  configuratie->SetObjectState(posClean);
}

void ConfiguratieToRow(const TConfiguratie& configuratie, TJSONData& row) {
  const auto* notilo = dynamic_cast<const TNotilo*>(configuratie.Owner());
  // Settings without a gradebook owner send an empty name.
  row["Naam"] = notilo != nullptr ? notilo->Name() : std::string();
  row["LeerlingSort"] = static_cast<int>(configuratie.LeerlingSort());
  row["Rowheight"] = configuratie.RowHeight();
}

template <TPerObjectState State>
void TVisConfiguratie_Writer<State>::DoExecute(TRESTConnection& connection) {
  auto* configuratie = static_cast<TConfiguratie*>(this->Visited());
  const auto* notilo = dynamic_cast<const TNotilo*>(configuratie->Owner());
  // Only a gradebook the server already knows, with an ID above 0, takes over its settings. A
  // pending create becomes an update, so the base writer PUTs that ID instead of creating a
  // record.
  if (notilo != nullptr && notilo->GetID() > 0) {
    configuratie->OID() = notilo->OID();
    if (configuratie->ObjectState() == posCreate) configuratie->SetObjectState(posUpdate);
  }
  TRESTEntityWriter<TConfiguratie, State>::DoExecute(connection);
}

template <TPerObjectState State>
void TVisConfiguratie_Writer<State>::MapObjectToRow(TJSONData& row) {
  ConfiguratieToRow(*static_cast<const TConfiguratie*>(this->Visited()), row);
}

// The writer templates are defined in this file, so both states are instantiated here for the
// visitor classes that derive from them.
template class TVisConfiguratie_Writer<posUpdate>;
template class TVisConfiguratie_Writer<posCreate>;

void RegisterConfiguratieMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  m.RegisterMapping<TConfiguratie>("notilo", "OID", "ID");
  m.RegisterMapping<TConfiguratie>("notilo", "RowHeight", "RowHeight");
  m.RegisterMapping<TConfiguratie>("notilo", "LeerlingSort", "LeerlingSort");
  m.RegisterCollection<TConfiguratieList, TConfiguratie>();
}

}  // namespace notilo
