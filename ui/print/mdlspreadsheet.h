#pragma once
// The spreadsheet export of a subject's points: one worksheet with header rows
// for the group, the subject and the tests, then one row per pupil.
#include <cstdint>
#include <string>
#include <vector>

namespace notilo {

class TBaseToets;
class TBaseToetsList;
class TGroep;
class TLid;
class TtiObjectList;
class TVak;
class TWorksheet;

// The option bits: which test details and pupil columns are written.
enum TExportOption : int {
  eoCode = 1 << 0,
  eoDatum = 1 << 1,
  eoMaximum = 1 << 2,
  eoOmschrijving = 1 << 3,
  eoGroep = 1 << 4,
  eoVak = 1 << 5,
  eoNaam = 1 << 6,
  eoVoornaam = 1 << 7,
  eoStamboekNummer = 1 << 8,
  eoKlas = 1 << 9,
  eoKlasNummer = 1 << 10
};
// Code, Datum, Groep, Vak, Naam and Voornaam.
constexpr int kDefaultExportOptions = 243;

// The format numbers: the export dialog's combo index plus 1.
enum TExportFormat : int { efExcel5 = 1, efExcel8 = 2, efOpenOffice = 3, efExcel2007 = 4 };
constexpr int kExportFormatCount = 4;
// The extension of a file in the format, with its dot; empty for an unknown number.
std::string ExportFormatExtension(int format);

class TExportPuntenBlad {
public:
  TExportPuntenBlad() = default;
  TExportPuntenBlad(const TExportPuntenBlad&) = delete;
  TExportPuntenBlad& operator=(const TExportPuntenBlad&) = delete;

  int Options() const { return options_; }
  void SetOptions(int options) { options_ = options; }
  int Format() const { return format_; }
  void SetFormat(int format) { format_ = format; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }

  // The tests to export, in the caller's order; they are written by date.
  void SetToetsen(const TBaseToetsList* toetsen);
  // The group whose pupils and points are written; its description heads the sheet.
  void SetGroep(TGroep* groep);
  // The subject whose name heads the sheet.
  void SetVak(TVak* vak);
  // Display members (TDisplayLid) in the order their rows are written; without
  // a list every membership of the group is written.
  void SetLeden(const TtiObjectList* leden);

  // The tests by ascending date; tests of one day keep the caller's order.
  const std::vector<TBaseToets*>& ToetsenOpDatum() const { return opDatum_; }

  // Writes the workbook to FileName, replacing an existing file. A failure
  // leaves the existing file as it was and reaches the caller.
  void Execute();
  // The texts of the sheet, each once in sheet order, that hold a character
  // Windows-1252 cannot: Excel 5 would store a "?" in its place.
  std::vector<std::string> TextsOutsideCP1252() const;

private:
  void Fill(TWorksheet& sheet) const;
  // Returns the row of the first pupil.
  uint32_t WriteHeader(TWorksheet& sheet) const;
  void WriteLid(TWorksheet& sheet, uint32_t row, TLid* lid) const;
  std::vector<TLid*> CollectLeden() const;
  TGroep* Groep() const;
  TVak* Vak() const;

  int options_ = kDefaultExportOptions;
  int format_ = efExcel5;
  std::string fileName_;
  const TBaseToetsList* toetsen_ = nullptr;
  std::vector<TBaseToets*> opDatum_;
  TGroep* groep_ = nullptr;
  TVak* vak_ = nullptr;
  const TtiObjectList* leden_ = nullptr;
};

}  // namespace notilo
