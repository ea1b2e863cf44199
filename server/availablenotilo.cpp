/*
 * Holds the gradebooks the web service offers. "LoadAvailNotiloList" runs TVisNotilo_ReadList,
 * which maps each row into a TAvailableNotilo, and the list is then searched for a server ID by
 * name and school year. Setters notify observers only on a real change, between BeginUpdate and
 * EndUpdate. The module also posts a new gradebook record, marks one deleted over a REST
 * connection, and registers the attribute-to-column mappings of resource "notilo".
 */
#include "server/availablenotilo.h"

#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "opf/log.h"

namespace notilo {

// The table is built once, as a function-local static. Its setters go through SetNotifying, so
// property writes notify too.
const TtiPropertyTable& TAvailableNotilo::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TAvailableNotilo>()
          .Text("Description", &TAvailableNotilo::Description, &TAvailableNotilo::SetDescription)
          .Integer("OwnerID", &TAvailableNotilo::OwnerID, &TAvailableNotilo::SetOwnerID)
          .Integer("Schooljaar", &TAvailableNotilo::Schooljaar, &TAvailableNotilo::SetSchooljaar);
  return table;
}

namespace {

template <class T>
void SetNotifying(TAvailableNotilo& obj, T& field, const T& value) {
  // Setting an equal value returns without BeginUpdate or any notification.
  if (field == value) return;
  obj.BeginUpdate();
  field = value;
  obj.NotifyObservers();
  obj.EndUpdate();
}

}  // namespace

void TAvailableNotilo::SetDescription(const std::string& value) { SetNotifying(*this, description_, value); }
void TAvailableNotilo::SetOwnerID(int value) { SetNotifying(*this, ownerID_, value); }
void TAvailableNotilo::SetSchooljaar(int value) { SetNotifying(*this, schooljaar_, value); }

std::string TAvailableNotilo::Caption() const {
  return Format("%s (schooljaar: %d)", description_.c_str(), schooljaar_);
}

int64_t TAvailableNotilo::GetID() const {
  int64_t id = -1;
  // An OID that holds no integer gives -1.
  return OID().TryAsInt64(id) ? id : -1;
}

void TAvailableNotiloList::Read() {
  try {
    GTIOPFManager().VisitorExecute("LoadAvailNotiloList", this);
  } catch (const Exception& e) {
    // The program's own words, so that a failure box shows them as its cause;
    // the service's text stays behind the details.
    if (e.Message().find("Type: \"notilo\"") != std::string::npos)
      throw ENotilo("De website heeft geen notilo databank gedefinieerd. Contacteer de beheerder van de website.",
                    e.Message());
    throw;
  }
}

TAvailableNotilo* TAvailableNotiloList::FindByName(const std::string& name, int schooljaar) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TAvailableNotilo* item = GetItems(i);
    if (item->Schooljaar() == schooljaar && SameText(item->Description(), name)) return item;
  }
  return nullptr;
}

bool TVisNotilo_ReadList::AcceptVisitor() {
  // Only a list still in posEmpty is accepted, so a list already read is not filled again by this
  // visitor.
  return Visited() != nullptr && Visited()->Is<TAvailableNotiloList>() && Visited()->ObjectState() == posEmpty;
}

void TVisNotilo_ReadList::MapRowToObject(const TJSONRow& row) {
  auto item = std::make_unique<TAvailableNotilo>();
  // "ID" and "Naam" must be there: a row without them is no gradebook.
  item->OID().SetAsInt64(RowRequiredInt64(row, "ID"));
  item->SetDescription(RowRequiredString(row, "Naam"));
  item->SetSchooljaar(RowInteger(row, "Schooljaar"));
  // The owner is not taken from the row. It is set to 0 even though the mappings tie OwnerID to
  // column "ID".
  item->SetOwnerID(0);
  // The state is set last, after all setters, so the new item counts as matching the server.
  item->SetObjectState(posClean);
  static_cast<TAvailableNotiloList*>(Visited())->Add(std::move(item));
}

void RegisterAvailableNotiloMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  m.RegisterMapping<TAvailableNotilo>("notilo", "OID", "ID");
  // OID and OwnerID both map to column "ID".
  m.RegisterMapping<TAvailableNotilo>("notilo", "OwnerID", "ID");
  m.RegisterMapping<TAvailableNotilo>("notilo", "Description", "Naam");
  m.RegisterMapping<TAvailableNotilo>("notilo", "Schooljaar", "Schooljaar");
  m.RegisterCollection<TAvailableNotiloList, TAvailableNotilo>();
}

int64_t FindServerNotiloID(const std::string& name, int schooljaar) {
  TAvailableNotiloList list;
  list.Read();
  const TAvailableNotilo* found = list.FindByName(name, schooljaar);
  // No match gives 0. A match whose OID holds no integer gives -1 through GetID, which
  // ResolveServerDatabank also treats as not found.
  return found != nullptr ? found->GetID() : 0;
}

bool ResolveServerDatabank(TDatabank& entry) {
  // An entry that already has a positive ID is left alone and reported as not resolved.
  if (entry.ID() > 0) return false;
  const int64_t id = FindServerNotiloID(entry.Name(), entry.Schooljaar());
  if (id <= 0) return false;
  entry.SetID(id);
  return true;
}

int64_t PostNotilo(TRESTConnection& connection, const TNotilo& notilo) {
  TJSONData row = TJSONData::object();
  row["Naam"] = notilo.Name();
  // The school year comes from the current time, not from the gradebook.
  row["Schooljaar"] = SchooljaarOf(Now());
  row["LeerlingSort"] = static_cast<int>(notilo.Configuratie()->LeerlingSort());
  row["Rowheight"] = notilo.Configuratie()->RowHeight();
  Log("TWebSiteComm.PostNotilo: " + row.dump(), lsDebug);
  return connection.RESTPost("notilo", row);
}

void DeleteNotilo(TRESTConnection& connection, int64_t id) {
  Log("TWebSiteComm.DeleteNotilo " + std::to_string(id), lsDebug);
  // A PUT of {"Deleted": true} to the record with that ID.
  connection.RESTPut("notilo", TJSONData{{"Deleted", true}}, id);
}

}  // namespace notilo
