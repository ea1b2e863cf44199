/*
 * Builds a one-sheet workbook of a group's points and saves it in one of four spreadsheet formats.
 * The setters only store pointers and options, except SetToetsen, which also orders the tests by
 * day, and that order fixes the test columns. Fill runs WriteHeader to lay out the group and
 * subject rows, the test detail rows and the pupil captions, then calls WriteLid once for each
 * pupil from CollectLeden. Execute and TextsOutsideCP1252 both fill a fresh in-memory workbook,
 * and only Execute saves it.
 */
#include "ui/print/mdlspreadsheet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "base/cp1252.h"
#include "base/datetime.h"
#include "base/format.h"
#include "base/regional.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "sheet/workbook.h"

namespace notilo {

namespace {

// The name of the single worksheet that each workbook gets.
constexpr const char* kWerkblad = "Werkblad 1";
constexpr int kToetsItems = eoCode | eoDatum | eoMaximum | eoOmschrijving;
constexpr int kLeerlingKolommen = eoNaam | eoVoornaam | eoStamboekNummer | eoKlas | eoKlasNummer;

struct TLeerlingKolom {
  TExportOption Bit;
  const char* Caption;
};
// The pupil columns in the order they are written.
constexpr TLeerlingKolom kLeerlingKolomList[] = {
    {eoNaam, "Naam"}, {eoVoornaam, "Voornaam"}, {eoStamboekNummer, "Stamboek"}, {eoKlas, "Klas"}, {eoKlasNummer, "KlasNr"}};

// Maps an export format number to the workbook format; any other number, such as 0 or 5, raises
// ESpreadsheetError.
TSpreadsheetFormat SheetFormat(int format) {
  switch (format) {
    case efExcel5: return TSpreadsheetFormat::sfExcel5;
    case efExcel8: return TSpreadsheetFormat::sfExcel8;
    case efOpenOffice: return TSpreadsheetFormat::sfOpenDocument;
    case efExcel2007: return TSpreadsheetFormat::sfOOXML;
    default: break;
  }
  throw ESpreadsheetError(Format("Invalid spreadsheet format : %d", format));
}

// The date in the regional short date format; a test without a date has none.
std::string DatumText(TDateTime datum) {
  // The value is rounded to the nearest whole day, so a value below half a day, such as 0.4, also
  // counts as no date.
  if (std::nearbyint(datum) == 0) return std::string();
  return FormatDateTime(RegionalSettings().ShortDateFormat, datum);
}

// A number as the grid shows it, a letter as it is; nothing for a symbol.
std::string ValueText(const TPuntValue& value) {
  switch (value.GetValueType()) {
    case vtNumerical: return value.GetAsFloat().Format(RegionalSettings());
    case vtCharacter: return value.GetAsString();
    default: return std::string();
  }
}

}  // namespace

// Uses the same numbering as SheetFormat; both Excel formats give ".xls".
std::string ExportFormatExtension(int format) {
  switch (format) {
    case efExcel5:
    case efExcel8: return ".xls";
    case efOpenOffice: return ".ods";
    case efExcel2007: return ".xlsx";
    default: break;
  }
  return std::string();
}

void TExportPuntenBlad::SetToetsen(const TBaseToetsList* toetsen) {
  toetsen_ = toetsen;
  opDatum_.clear();
  if (toetsen == nullptr) return;
  // Each test is keyed by its date with the time of day cut off by floor, and null entries are
  // dropped, so ToetsenOpDatum can hold fewer tests than the list.
  std::vector<std::pair<double, TBaseToets*>> keyed;
  keyed.reserve(toetsen->Count());
  for (int i = 0; i < toetsen->Count(); ++i) {
    TBaseToets* toets = toetsen->GetItems(i);
    if (toets != nullptr) keyed.emplace_back(std::floor(toets->Datum()), toets);
  }
  // By day only, as a "yyyymmdd" key orders them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : keyed) opDatum_.push_back(entry.second);
}

void TExportPuntenBlad::SetGroep(TGroep* groep) { groep_ = groep; }

void TExportPuntenBlad::SetVak(TVak* vak) { vak_ = vak; }

void TExportPuntenBlad::SetLeden(const TtiObjectList* leden) { leden_ = leden; }

// The group and subject handed over; only a caller that handed none gets those
// of its first test.
TGroep* TExportPuntenBlad::Groep() const {
  if (groep_ != nullptr) return groep_;
  // Without a group of its own, it falls back to the first test in the caller's order, not the
  // earliest by date; an empty or missing list gives nullptr.
  return toetsen_ != nullptr && toetsen_->Count() > 0 ? toetsen_->GetItems(0)->Groep() : nullptr;
}

TVak* TExportPuntenBlad::Vak() const {
  if (vak_ != nullptr) return vak_;
  return toetsen_ != nullptr && toetsen_->Count() > 0 ? toetsen_->GetItems(0)->Vak() : nullptr;
}

void TExportPuntenBlad::Fill(TWorksheet& sheet) const {
  uint32_t row = WriteHeader(sheet);
  // WriteHeader returns the row below the pupil captions, and each pupil takes the next row in
  // CollectLeden's order.
  for (TLid* lid : CollectLeden()) WriteLid(sheet, row++, lid);
}

void TExportPuntenBlad::Execute() {
  // The format is checked first, so an unknown number throws before any sheet is built or any file
  // is touched.
  const TSpreadsheetFormat format = SheetFormat(format_);
  TWorkbook book(kWerkblad);
  Fill(book.Worksheet());
  book.WriteToFile(fileName_, format);
}

std::vector<std::string> TExportPuntenBlad::TextsOutsideCP1252() const {
  // Builds the same sheet as Execute but keeps it in memory, so the check sees exactly the texts
  // that would be saved.
  TWorkbook book(kWerkblad);
  Fill(book.Worksheet());
  std::vector<std::string> texts;
  std::set<std::string> seen;
  for (const auto& [address, cell] : book.Worksheet().Cells()) {
    if (cell.Kind != TCellKind::ckText) continue;
    // Every character 1252 cannot hold becomes one more "?".
    const std::string converted = UTF8ToCP1252(cell.Text, '?');
    // Comparing counts of "?" keeps a text that already holds a question mark, such as "Wat?",
    // from being reported: it converts with the same count, 1 against 1.
    if (std::count(converted.begin(), converted.end(), '?') == std::count(cell.Text.begin(), cell.Text.end(), '?'))
      continue;
    // The set drops a text already seen in an earlier cell, so each offending text is listed once,
    // at its first occurrence while iterating Cells().
    if (seen.insert(cell.Text).second) texts.push_back(cell.Text);
  }
  return texts;
}

uint32_t TExportPuntenBlad::WriteHeader(TWorksheet& sheet) const {
  // The number of pupil columns selected; test columns start right after them, so with Naam and
  // Voornaam the first test goes in column 2.
  const uint32_t leerlingKolommen = static_cast<uint32_t>(std::popcount(static_cast<unsigned>(options_ & kLeerlingKolommen)));
  uint32_t r = 0;
  if (options_ & eoGroep) {
    const TGroep* groep = Groep();
    sheet.WriteText(r++, 0, groep != nullptr ? groep->Omschrijving() : std::string());
  }
  if (options_ & eoVak) {
    const TVak* vak = Vak();
    sheet.WriteText(r++, 0, vak != nullptr ? vak->Naam() : std::string());
  }
  uint32_t itemRows = 0;
  // Every test writes the same selected detail rows, so itemRows ends equal to the number of
  // detail options set; with no tests it stays 0.
  for (size_t d = 0; d < opDatum_.size(); ++d) {
    const TBaseToets* toets = opDatum_[d];
    const uint32_t col = leerlingKolommen + static_cast<uint32_t>(d);
    uint32_t row = r;
    if (options_ & eoCode) sheet.WriteText(row++, col, toets->Code());
    if (options_ & eoDatum) sheet.WriteText(row++, col, DatumText(toets->Datum()));
    if (options_ & eoMaximum) sheet.WriteNumber(row++, col, toets->Maximum().ToDouble());
    if (options_ & eoOmschrijving) sheet.WriteText(row++, col, toets->Omschrijving());
    itemRows = row - r;
  }
  // The pupil captions share the last test row; without test rows they get a
  // row of their own, so they never cover the group or the subject.
  const uint32_t captionRow = itemRows > 0 ? r + itemRows - 1 : r;
  uint32_t col = 0;
  for (const TLeerlingKolom& kolom : kLeerlingKolomList)
    if (options_ & kolom.Bit) sheet.WriteText(captionRow, col++, kolom.Caption);
  // Example: with Groep, Vak, Code and Datum set and at least one test, group and subject take
  // rows 0 and 1, code and date take rows 2 and 3, captions go in row 3, and the first pupil goes
  // in row 4.
  return captionRow + 1;
}

std::vector<TLid*> TExportPuntenBlad::CollectLeden() const {
  std::vector<TLid*> result;
  if (leden_ != nullptr) {
    result.reserve(leden_->Count());
    for (int i = 0; i < leden_->Count(); ++i) {
      const auto* display = dynamic_cast<const TDisplayLid*>(leden_->Items(i));
      // Only display members that have a pupil are taken and other list items are skipped, so the
      // rows follow the list's order without gaps.
      if (display != nullptr && display->HasLeerling()) result.push_back(display->Lid());
    }
    return result;
  }
  const TGroep* groep = Groep();
  // Without a list or a group there are no pupils, and the sheet holds only its header.
  if (groep == nullptr) return result;
  const TLidList* leden = groep->Leden();
  result.reserve(leden->Count());
  for (int i = 0; i < leden->Count(); ++i) {
    TLid* lid = leden->GetItems(i);
    if (lid != nullptr && lid->Leerling() != nullptr) result.push_back(lid);
  }
  return result;
}

void TExportPuntenBlad::WriteLid(TWorksheet& sheet, uint32_t row, TLid* lid) const {
  TLeerling* leerling = lid->Leerling();
  uint32_t col = 0;
  if (options_ & eoNaam) sheet.WriteText(row, col++, leerling->Naam());
  if (options_ & eoVoornaam) sheet.WriteText(row, col++, leerling->Voornaam());
  if (options_ & eoStamboekNummer) sheet.WriteText(row, col++, leerling->StamboekNummer());
  if (options_ & eoKlas) sheet.WriteText(row, col++, lid->Klas());
  if (options_ & eoKlasNummer) sheet.WriteText(row, col++, IntToStrOrEmpty(lid->KlasNummer()));

  TGroep* groep = Groep();
  // The points come from the group, so without one the row keeps only its pupil columns.
  if (groep == nullptr) return;
  TBasePuntList* punten = groep->Punten();
  for (TBaseToets* toets : opDatum_) {
    // The column is taken before any skip, so a test without a point leaves an empty cell and
    // later tests stay under their own headers.
    const uint32_t kolom = col++;
    TBasePunt* punt = punten->FindPunt(leerling, toets);
    if (punt == nullptr) continue;
    // IsEmpty works a calculated point out, so the value read after it is current.
    const TPuntValue* value = punt->IsEmpty() ? nullptr : punt->CurrentValue();
    if (!punt->AfwezigheidsCode().empty()) {
      // As the print shows it: the point, when there is one, beside its code.
      const std::string shown = value != nullptr ? ValueText(*value) : std::string();
      // Example: the value 7 with code "Z" writes the text "7 Z"; a value of another type, or no
      // value, writes just the code.
      sheet.WriteText(row, kolom, shown.empty() ? punt->AfwezigheidsCode() : shown + " " + punt->AfwezigheidsCode());
      continue;
    }
    if (value == nullptr) continue;
    // Numbers become numeric cells and letters become text, unlike the combined text written
    // beside an absence code; other value types leave the cell empty.
    switch (value->GetValueType()) {
      case vtNumerical: sheet.WriteNumber(row, kolom, value->GetAsFloat().ToDouble()); break;
      case vtCharacter: sheet.WriteText(row, kolom, value->GetAsString()); break;
      default: break;
    }
  }
}

}  // namespace notilo
