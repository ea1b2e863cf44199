/*
 * Maps membership rows to TLid objects and back. A read indexes the gradebook's pupils and
 * memberships once. For each row it then finds or makes the group, the pupil and the membership,
 * and copies the row in. Writers send group and pupil as OID text. The finder recognises rows by
 * group, pupil and start date.
 */
#include "server/lid_visitors.h"

#include "server/groep_visitors.h"

namespace notilo {

void TVisLid_ReadList::PrepareRows(const TJSONRows& rows) {
  (void)rows;
  // Indexes the gradebook-wide lists rather than the visited one; rows are looked up and added
  // there.
  leerlingen_.Build(*GNotilo()->Leerlingen());
  leden_.Build(*GNotilo()->Leden());
}

void TVisLid_ReadList::MapRowToObject(const TJSONRow& row) {
  TGroep* groep = FindOrAddReferencedGroep(RowConvertInt64(row, "GroepID"));
  const int64_t persoonID = RowConvertInt64(row, "PersoonID");
  TLeerling* leerling =
      leerlingen_.FindOrAdd(persoonID, [] { return GNotilo()->Leerlingen()->AddLeerling(false); });
  // A pupil in posCreate gets placeholders from its ID (57 gives "Naam 57" and "Voornaam 57", a
  // fixed birth date and sex). It is saved before the membership refers to it.
  if (leerling->ObjectState() == posCreate) {
    leerling->SetNaam("Naam " + std::to_string(persoonID));
    leerling->SetVoornaam("Voornaam " + std::to_string(persoonID));
    leerling->SetGeboortedatum(EncodeDate(2000, 1, 1));
    leerling->SetGeslacht(man);
    leerling->Save();
  }
  TLid* lid = leden_.FindOrAdd(RowConvertInt64(row, "ID"), [] { return GNotilo()->Leden()->AddLid(false); });
  lid->SetGroep(groep);
  lid->SetLeerling(leerling);
  lid->SetVan(RowISODate(row, "DatumIn"));
  lid->SetTot(RowISODate(row, "DatumUit"));
  lid->SetKlasNummer(RowInteger(row, "KlasNummer", 0));
  lid->SetKL_ID(RowInteger(row, "KlasID", 0));
  lid->SetKlas(RowString(row, "KlasCode"));
  lid->SetLB_ID(RowInteger(row, "LoopbaanID", 0));
  lid->SetInstellingID(RowInteger(row, "InstellingID", 0));
  // Bit 1 sets Tonen and bit 2 Verbergen: Flags 3 sets both, and higher bits are ignored.
  const int flags = RowInteger(row, "Flags", 0);
  lid->SetTonen((flags & 1) != 0);
  lid->SetVerbergen((flags & 2) != 0);
  lid->SetObjectState(posClean);
}

template <TPerObjectState State>
void TVisLid_Writer<State>::MapObjectToRow(TJSONData& row) {
  const auto& lid = *static_cast<const TLid*>(this->Visited());
  row["DatumIn"] = DateTimeToISO(false, lid.Van());
  row["DatumUit"] = DateTimeToISO(false, lid.Tot());
  row["KlasNummer"] = lid.KlasNummer();
  row["KlasCode"] = lid.Klas();
  row["KlasID"] = lid.KL_ID();
  row["LoopbaanID"] = lid.LB_ID();
  // An InstellingID of 0 or less is not sent.
  if (lid.InstellingID() > 0) row["InstellingID"] = lid.InstellingID();
  // The read's Flags rebuilt: Tonen and Verbergen both true give 3.
  row["Flags"] = (lid.Tonen() ? 1 : 0) + (lid.Verbergen() ? 2 : 0);
  // A missing group or pupil is sent as empty text.
  row["GroepID"] = lid.Groep() != nullptr ? lid.Groep()->OID().AsString() : std::string();
  row["PersoonID"] = lid.Leerling() != nullptr ? lid.Leerling()->OID().AsString() : std::string();
  if (this->GetNotiloID() != 0) row["NotiloID"] = this->GetNotiloID();
}

// The writer template's MapObjectToRow is defined in this file, so both states used are
// instantiated here.
template class TVisLid_Writer<posUpdate>;
template class TVisLid_Writer<posCreate>;

bool TVisLid_Finder::IsCreatedRow(const TJSONData& row) {
  const auto& lid = *static_cast<const TLid*>(Visited());
  // Group and pupil IDs may match as number or text; the start date must also equal the
  // membership's Van.
  return RowRefersTo(row, "GroepID", lid.Groep(), TIDForm::NumberOrText) &&
         RowRefersTo(row, "PersoonID", lid.Leerling(), TIDForm::NumberOrText) &&
         RowISODate(row, "DatumIn") == lid.Van();
}

bool TVisLid_Finder::IsSentRow(const TJSONData& row, const TJSONData& sent) {
  // Matches the row against what was sent rather than against the object's current values.
  return RowsShareID(row, sent, "GroepID", TIDForm::NumberOrText) &&
         RowsShareID(row, sent, "PersoonID", TIDForm::NumberOrText) &&
         RowISODate(row, "DatumIn") == RowISODate(sent, "DatumIn");
}

bool TVisLid_Finder::IsObjectsRow(const TJSONData& row) {
  const auto& lid = *static_cast<const TLid*>(Visited());
  // Unlike IsCreatedRow, the start date is not compared, so a changed DatumIn still leaves the row
  // the membership's.
  return RowRefersTo(row, "GroepID", lid.Groep(), TIDForm::NumberOrText) &&
         RowRefersTo(row, "PersoonID", lid.Leerling(), TIDForm::NumberOrText);
}

void RegisterLidMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  const char* pairs[][2] = {{"OID", "ID"},         {"LB_ID", "LoopbaanID"},         {"KL_ID", "KlasID"},
                            {"Klas", "KlasCode"},  {"KlasNummer", "KlasNummer"},    {"InstellingID", "InstellingID"},
                            {"Van", "DatumIn"},    {"Tot", "DatumUit"}};
  for (const auto& [attr, col] : pairs) m.RegisterMapping<TLid>("NotiloLid", attr, col);
  m.RegisterCollection<TLidList, TLid>();
  // The gradebook-wide list is read like a group's.
  m.RegisterCollection<TGlobalLidList, TLid>();
}

}  // namespace notilo
