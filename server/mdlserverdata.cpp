/*
 * Reads the server's gradebook list and builds the records for a report-point upload.
 * ReadServerNotilo sorts each list element into a live item or a deleted name. UploadMaximum and
 * UploadPuntWaarde turn one point into the number the administration expects, using a negative
 * character code for an absence. PuntDataToJSON and PuntDataListToJSON wrap points into request
 * objects, converting the comment to Windows-1252. Setters on TServerNotilo mark the object dirty
 * only when the value changes.
 */
#include "server/mdlserverdata.h"

#include "base/cp1252.h"
#include "base/format.h"
#include "base/textutil.h"
#include "core/mdlnotilo_toets.h"

namespace notilo {

const TtiPropertyTable& TServerNotilo::ClassProperties() {
  using C = TServerNotilo;
  static const TtiPropertyTable table = tiProperties<C>()
                                            .Text("Description", &C::Description, &C::SetDescription)
                                            .Integer("Schooljaar", &C::Schooljaar, &C::SetSchooljaar)
                                            .Text("NewDescription", &C::NewDescription, &C::SetNewDescription)
                                            .Text("FileName", &C::FileName, &C::SetFileName)
                                            .DateTime("LastModified", &C::LastModified, &C::SetLastModified)
                                            .DateTime("CreatedOn", &C::CreatedOn, &C::SetCreatedOn);
  return table;
}

int TServerNotiloList::IndexOfDescription(const std::string& name) const {
  // Scanning from the end makes the last match win when two descriptions differ only in case.
  for (int i = Count() - 1; i >= 0; --i)
    if (SameText(GetItems(i)->Description(), name)) return i;
  return -1;
}

void ReadServerNotilo(const TJSONData& element, int index, TServerNotiloList& list, std::vector<std::string>& deleted) {
  if (!element.is_object()) RaiseNotiloError(Format("Element %d in lijst notilojes is ongeldig: ", index));
  auto deletedMember = element.find("Deleted");
  // Naam is read for both kinds of element, but only a live gradebook needs an ID.
  if (deletedMember == element.end() || !deletedMember->is_boolean())
    throw EConvertError(Format("Member \"Deleted\" of element %d is missing or not a boolean", index));
  const std::string naam = RowRequiredString(element, "Naam");
  if (deletedMember->get<bool>()) {
    deleted.push_back(naam);
    return;
  }
  const int64_t id = RowRequiredInt64(element, "ID");
  auto item = std::make_unique<TServerNotilo>();
  // Example: ID 42 gives OID 42 and file name "remote42".
  item->OID().SetAsInt64(id);
  item->SetDescription(naam);
  item->SetFileName("remote" + std::to_string(id));
  // Schooljaar defaults to 0 when the member is absent.
  item->SetSchooljaar(RowInteger(element, "Schooljaar", 0));
  list.Add(std::move(item));
}

TFixed UploadMaximum(TFixed maximum, bool* defaulted) {
  const bool none = maximum <= TFixed();
  if (defaulted != nullptr) *defaulted = none;
  // Example: a maximum of 0 or -5 gives 100 with *defaulted true, while 20.5 is kept as it is.
  return none ? TFixed::FromInt(100) : maximum;
}

double UploadPuntWaarde(TBasePunt* punt, TFixed maximum) {
  if (punt == nullptr) return -1;
  const std::string& code = punt->AfwezigheidsCode();
  if (!code.empty()) {
    // The administration reads the code as a Windows-1252 letter, upper-cased.
    const std::string letter = UpperCaseCP1252(UTF8ToCP1252(UTF8Left(code, 1), '?'));
    // Example: absence code "z" becomes "Z", giving -90. The unsigned cast makes letters above 127
    // come out below -127 rather than positive.
    return -static_cast<double>(static_cast<unsigned char>(letter[0]));
  }
  // The absence code is checked first, so a point with a code and no value still sends the code.
  if (punt->IsEmpty()) return -1;
  // In decimals: the administration gets the teacher's 57 of 100 as 57.
  return TFixed::ExactQuotient(punt->GetValue()->GetAsFloat() * TFixed::FromInt(100), maximum);
}

TJSONData PuntDataToJSON(const TPuntData& punt) {
  TJSONData record = TJSONData::object();
  record["PeriodeID"] = punt.PeriodeID;
  record["VakonderdeelID"] = punt.VakonderdeelID;
  record["LeerlingID"] = punt.LeerlingID;
  record["LoopbaanID"] = punt.LoopbaanID;
  record["Punt"] = punt.Punt;
  // Single-byte text: the request body must carry these bytes as they are.
  record["Commentaar"] = UTF8ToCP1252(punt.Commentaar);
  return record;
}

TJSONData PuntDataListToJSON(const TPuntDataList& list) {
  TJSONData array = TJSONData::array();
  // Points go into the array in list order.
  for (int i = 0; i < list.Length(); ++i) array.push_back(PuntDataToJSON(*list.GetItems(i)));
  return array;
}

}  // namespace notilo
