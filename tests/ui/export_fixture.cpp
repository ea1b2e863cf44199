/*
 * Builds an export test gradebook on top of TSmallGradebook and reads exported spreadsheets back
 * for comparison. Tests made through AddToets and AddBereken go to the group through NewToets and
 * are also listed in toetsen_, in the order they were added, while points are made through AddPunt
 * and then given a number, a letter or an absence code. FillGroup combines these into a whole
 * group. ReadSheet looks up a format in kExportFormats, passes its reader name and extension to
 * ReadBack, and turns the JSON it returns into sheet names, cells and the BIFF version.
 */
#include "tests/ui/export_fixture.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "base/fixedpoint.h"
#include "base/format.h"
#include "core/mdldisplay.h"
#include "tests/sheet/readback_fixture.h"

namespace notilo::testing {

// toetsen_ starts empty; the group, subject and evaluation type come from the base constructor.
TExportGradebook::TExportGradebook()
    : TSmallGradebook("3 Latijn-Wiskunde", "TOETS", "Toets"),
      toetsen_(std::make_unique<TBaseToetsList>(nullptr, false)) {}

TExportGradebook::~TExportGradebook() = default;

TIngaveToets* TExportGradebook::AddToets(const std::string& code, const std::string& omschrijving, TDateTime datum,
                                         double maximum, TValueType valueType) {
  TIngaveToets* toets = NewToets<TIngaveToets>(code, omschrijving, datum);
  toets->SetValueType(valueType);
  toets->SetMaximum(TFixed::FromDouble(maximum));
  // The list holds TtiObject pointers, so the test is upcast before it is added.
  toetsen_->Add(static_cast<TtiObject*>(toets));
  return toets;
}

TBerekenToets* TExportGradebook::AddBereken(const std::string& code, const std::string& formule, TDateTime datum) {
  TBerekenToets* toets = NewToets<TBerekenToets>(code, "Totaal " + code, datum);
  toets->SetFormule(formule);
  toetsen_->Add(static_cast<TtiObject*>(toets));
  return toets;
}

TBasePunt* TExportGradebook::AddNumber(TBaseToets* toets, TLeerling* leerling, double value) {
  TBasePunt* punt = AddPunt(toets, leerling);
  // The double goes through TFixed::FromDouble, so the stored value is the fixed-point form and
  // not the exact double.
  punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  return punt;
}

TBasePunt* TExportGradebook::AddLetter(TBaseToets* toets, TLeerling* leerling, const std::string& value) {
  TBasePunt* punt = AddPunt(toets, leerling);
  punt->GetValue()->SetAsString(value);
  return punt;
}

TBasePunt* TExportGradebook::AddAfwezig(TBaseToets* toets, TLeerling* leerling, const std::string& code) {
  TBasePunt* punt = AddPunt(toets, leerling);
  punt->SetAfwezigheidsCode(code);
  return punt;
}

std::unique_ptr<TBaseObjectList> TExportGradebook::DisplayLeden(const std::vector<TLeerling*>& leerlingen) const {
  auto list = std::make_unique<TBaseObjectList>();
  // A null pupil is passed on as a null membership rather than looked up, since LidOf would
  // dereference it.
  for (TLeerling* leerling : leerlingen) AddDisplayLid(*list, leerling != nullptr ? LidOf(leerling) : nullptr);
  return list;
}

// Each test's date is seven days later than the next test's, so later tests get earlier dates:
// with tests = 10, T0 lies 70 days after the start and the last test 7 days after it. When t % 5
// == 4 the test is a calculated one over the three tests before it, e.g. B4 = 'T3'+'T2'+2*'T1',
// and it gets no points. Every other test has a maximum of 20. A point is an absence "A" when (p +
// t) % 10 == 0. Otherwise it is ((7p + 3t) % 41) / 2, which lies between 0 and 20; for p = 2 and t
// = 1 that is 17 / 2 = 8.5.
void TExportGradebook::FillGroup(int pupils, int tests) {
  std::vector<TLeerling*> leerlingen;
  for (int p = 0; p < pupils; ++p)
    leerlingen.push_back(AddLeerling(Format("Achternaam%02d", p), Format("Voornaam%02d", p), "3A", p + 1,
                                     Format("%05d", 10000 + p)));
  const TDateTime start = EncodeDate(2023, 9, 4);
  for (int t = 0; t < tests; ++t) {
    const TDateTime datum = start + 7 * (tests - t);
    if (t % 5 == 4) {
      AddBereken(Format("B%d", t), Format("'T%d'+'T%d'+2*'T%d'", t - 1, t - 2, t - 3), datum);
      continue;
    }
    TIngaveToets* toets = AddToets(Format("T%d", t), Format("Toets %d", t), datum, 20);
    for (int p = 0; p < pupils; ++p) {
      if ((p + t) % 10 == 0)
        AddAfwezig(toets, leerlingen[p], "A");
      else
        AddNumber(toets, leerlingen[p], (p * 7 + t * 3) % 41 / 2.0);
    }
  }
}

const std::vector<TExportFormatInfo> kExportFormats = {
    {1, "Excel5", "xls", ".xls", 50},
    {2, "Excel8", "xls", ".xls", 80},
    {3, "OpenDocument", "ods", ".ods", 0},
    {4, "OOXML", "xlsx", ".xlsx", 0},
};

// The search is linear, and the first entry whose Format matches wins.
const TExportFormatInfo& ExportFormatInfo(int format) {
  for (const TExportFormatInfo& info : kExportFormats)
    if (info.Format == format) return info;
  // A format number that is not in the table throws rather than returning a default entry.
  throw std::logic_error("unknown export format");
}

// gtest prints a TSheetCell with this function in failure messages. A number cell prints as
// number:<value>, and any other cell prints its kind followed by its text in quotes.
void PrintTo(const TSheetCell& cell, std::ostream* os) {
  if (cell.Kind == "number")
    *os << "number:" << cell.Number;
  else
    *os << cell.Kind << ":\"" << cell.Text << "\"";
}

// The unused field is set to its empty value, so the defaulted operator== compares only the
// meaningful one.
TSheetCell Txt(std::string text) { return {"text", std::move(text), 0}; }
TSheetCell Num(double value) { return {"number", "", value}; }

TSheetRead ReadSheet(int format, const std::string& path) {
  const TExportFormatInfo& info = ExportFormatInfo(format);
  const TFormatInfo reader{TSpreadsheetFormat{}, info.Name, info.Reader, info.Extension};
  const nlohmann::json read = ReadBack(reader, path);
  TSheetRead result;
  // at() throws when the reader's JSON has no "sheets" key, so a failed read-back shows up as an
  // exception.
  for (const auto& name : read.at("sheets")) result.Sheets.push_back(name.get<std::string>());
  for (const auto& [at, cell] : CellsOf(read)) result.Cells[at] = {cell.Kind, cell.Text, cell.Number};
  // BiffVersion keeps its default of 0 when the reader reports none.
  if (read.contains("biff_version")) result.BiffVersion = read.at("biff_version").get<int>();
  return result;
}

TExportFolder::TExportFolder() : folder_(std::make_unique<TScratchFolder>()) {}

TExportFolder::~TExportFolder() = default;

// This only builds the path inside the scratch folder and does not create the file.
std::string TExportFolder::File(const std::string& name) const { return (folder_->Path() / name).string(); }

std::vector<std::string> TExportFolder::Entries() const { return folder_->Entries(); }

}  // namespace notilo::testing
