/*
 * Builds the query texts that ask the administration for a source's pupils, report periods and
 * report subject parts, and reads its JSON answers into the server's record lists. Every query
 * builder goes through BronFilter, which turns a kind 0 to 2 and an ID into a "Name=ID" filter.
 * Every reader walks a JSON array, requires each element to be an object, and copies named fields
 * into a new list item. The readers return lists the caller owns; ReadBronLeerlingen takes the
 * whole reply and finds its "data" array itself, while the others are handed the array.
 */
#include "server/adminrecords.h"

#include "base/format.h"
#include "base/numconv.h"
#include "base/regional.h"
#include "opf/log.h"

namespace notilo {

namespace {

// One element that is no object throws EConvertError and aborts the whole read; the partly filled
// list is then destroyed with its unique_ptr.
const TJSONData& AsObject(const TJSONData& element) {
  if (!element.is_object())
    throw EConvertError(Format("Element of type %s is no JSON object", element.type_name()));
  return element;
}

// The administration sends these integers as text; a number counts as no text.
int TextInteger(const TJSONData& row, const char* name) { return StrToIntDef(RowString(row, name), 0); }

// Used only for the debug log of the pupils.
std::string ShortDate(TDateTime date) { return FormatDateTime(RegionalSettings().ShortDateFormat, date); }

}  // namespace

// Each byte is encoded on its own, so multi-byte UTF-8 text becomes several escapes: a space gives
// "%20", and "é" (C3 A9) gives "%C3%A9". Reading the bytes as unsigned char keeps bytes above 127
// from going negative, so c >> 4 stays within 0 to 15.
std::string QueryValue(const std::string& value) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string BronKindName(int kind) {
  switch (kind) {
    case 0: return "Klas";
    case 1: return "Klasgroep";
    case 2: return "Leseenheid";
    // The empty name lets BronFilter and BronListFilter drop unknown kinds.
    default: return "";
  }
}

std::string BronFilter(int kind, int id) {
  const std::string name = BronKindName(kind);
  // BronFilter(1, 42) gives "Klasgroep=42"; BronFilter(5, 42) gives "".
  return name.empty() ? std::string() : name + "=" + std::to_string(id);
}

std::string BronListFilter(const TGroep& groep) {
  std::string entries;
  for (int i = 0; i < groep.Bronnen()->Count(); ++i) {
    const TBron* bron = groep.Bronnen()->GetItems(i);
    const TBronSubType sub = bron->BronSubType();
    if (sub != bstKlas && sub != bstKlasgroep && sub != bstLesEenheid) continue;
    if (!entries.empty()) entries += "_";
    // The subtype's number minus one is written as the kind. Each entry is "kind_BronID", so two
    // sources read "k1_b1_k2_b2" and must be split in pairs.
    entries += std::to_string(static_cast<int>(sub) - 1) + "_" + std::to_string(bron->BronID());
  }
  return entries.empty() ? std::string() : "BronList=" + entries;
}

std::string BronLeerlingenQuery(int id, int kind) {
  // A kind outside 0 to 2 gives an empty query. RapportPeriodesQuery and RapportVakOnderdelenQuery
  // instead keep their fixed tail without any filter.
  return kind >= 0 && kind <= 2 ? BronFilter(kind, id) + "&view=klas" : std::string();
}

// The result starts with "&": klasID 12 gives "&Klas=12&PeriodeType=ptPunt&pl=ID".
std::string RapportPeriodeIDsQuery(int klasID) { return Format("&Klas=%d&PeriodeType=ptPunt&pl=ID", klasID); }

std::string RapportPeriodesQuery(int id, int kind) {
  return BronFilter(kind, id) + "&DatumInSchooljaar=1&PeriodeType=ptPunt&NietInNotilo=0";
}

std::string RapportVakOnderdelenQuery(int id, int kind) {
  return BronFilter(kind, id) + "&V=Klas&DatumInSchooljaar=1&MijnVakonderdelen=1";
}

std::unique_ptr<TBronLeerlingList> ReadBronLeerlingen(const TJSONData& reply) {
  // A reply that is no object, or that has no "data" array, gives nullptr; an empty array gives an
  // empty list.
  if (!reply.is_object()) return nullptr;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return nullptr;
  auto list = std::make_unique<TBronLeerlingList>();
  int position = 0;
  for (const TJSONData& element : *data) {
    const TJSONData& row = AsObject(element);
    TBronLeerling* record = list->AddItem();
    record->LLID = RowInteger(row, "ID", 0);
    record->GeboorteDatum()->SetAsDate(RowISODate(row, "GeboorteDatum"));
    record->Naam = RowString(row, "Naam");
    record->Voornaam = RowString(row, "Voornaam");
    // These four fields go through TextInteger, so a missing or unreadable value becomes 0 rather
    // than an error.
    record->IUID = TextInteger(row, "InschrijvingID");
    record->LBID = TextInteger(row, "LoopbaanID");
    record->StamboekNummer = RowString(row, "StamboekNummer");
    record->KlasCode = RowString(row, "KlasCode");
    record->KlasNummer = TextInteger(row, "KlasNummer");
    record->KlasID = TextInteger(row, "KlasID");
    record->KlasgroepCode = RowString(row, "KlasgroepCode");
    record->Van()->SetAsDate(RowISODate(row, "LoopbaanVan"));
    record->Tot()->SetAsDate(RowISODate(row, "LoopbaanTot"));
    // Positions count from 1 and "%.2d" pads them, so the third pupil logs as "03".
    LogFmt(lsDebug, "Leerling %.2d : (%d %d %d) %s %s - %s (%s - %s)", ++position, record->LLID, record->LBID, record->IUID,
           record->Naam.c_str(), record->Voornaam.c_str(), record->StamboekNummer.c_str(),
           ShortDate(record->Van()->AsDate()).c_str(), ShortDate(record->Tot()->AsDate()).c_str());
  }
  return list;
}

void ReadRapportPeriodeIDs(const TJSONData& array, TIDList& list) {
  // An element without "ID" adds 0. Each ID is added with no data attached.
  for (const TJSONData& element : array) list.Add(RowInteger(AsObject(element), "ID", 0), nullptr);
}

std::unique_ptr<TRapportPeriodeDataList> ReadRapportPeriodes(const TJSONData& array) {
  auto list = std::make_unique<TRapportPeriodeDataList>();
  for (const TJSONData& element : array) {
    const TJSONData& row = AsObject(element);
    TRapportPeriodeData* record = list->AddItem();
    record->ID = RowInteger(row, "ID", 0);
    record->Code = RowString(row, "Code");
    record->Omschrijving = RowString(row, "Omschrijving");
    record->InstellingID = RowInteger(row, "InstellingID", 0);
    record->Datum()->SetAsDate(RowISODate(row, "DatumDitSchoolJaar"));
    const auto relatief = row.find("RelatieveSchaal");
    // Only a real JSON true makes the scale relative, giving a maximum of 100. A text "true" or
    // the number 1 falls back to "AfdrukSchaal".
    const bool relative = relatief != row.end() && relatief->is_boolean() && relatief->get<bool>();
    record->Maximum = relative ? 100 : RowInteger(row, "AfdrukSchaal", 0);
  }
  return list;
}

std::unique_ptr<TVakOnderDeelDataList> ReadRapportVakOnderdelen(const TJSONData& array, std::string& klasCode, int& klasID) {
  // The outputs are cleared first. With an empty array, or with no part that has a class, they
  // stay "" and 0.
  klasCode.clear();
  klasID = 0;
  auto list = std::make_unique<TVakOnderDeelDataList>();
  bool classFound = false;
  for (const TJSONData& element : array) {
    const TJSONData& row = AsObject(element);
    TVakOnderdeelData* record = list->AddItem();
    record->ID = RowInteger(row, "ID", 0);
    record->Code = RowString(row, "Code");
    record->Omschrijving = RowString(row, "Omschrijving");
    record->KlasID = RowInteger(row, "KlasID", 0);
    record->InstellingID = RowInteger(row, "InstellingID", 0);
    // The first row with a positive KlasID wins, and its own "KlasCode" is taken. Later rows of
    // other classes change nothing.
    if (!classFound && record->KlasID > 0) {
      classFound = true;
      klasID = record->KlasID;
      klasCode = RowString(row, "KlasCode");
    }
  }
  return list;
}

std::unique_ptr<TGroepVakList> ReadGroepVakken(const TJSONData& array) {
  auto list = std::make_unique<TGroepVakList>();
  for (const TJSONData& element : array) {
    const TJSONData& row = AsObject(element);
    TGroepVak* record = list->AddItem();
    // A missing ID becomes -1 here, not 0 as in the other readers.
    record->ID = RowInteger(row, "ID", -1);
    record->Code = RowString(row, "Code");
    record->Omschrijving = RowString(row, "Omschrijving");
    record->InstellingID = RowInteger(row, "InstellingID", 0);
  }
  return list;
}

}  // namespace notilo
