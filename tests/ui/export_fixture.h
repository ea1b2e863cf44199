#pragma once
// A small open gradebook for the spreadsheet export (one group, one subject,
// pupils, tests and points) and reading exported files back with independent
// readers (xlrd, odfpy, openpyxl through tests/sheet/readback.py).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "core/mdlnotilo.h"
#include "tests/ui/gradebook_fixture.h"

namespace notilo::testing {

class TExportGradebook : public TSmallGradebook {
public:
  // Makes a fresh current gradebook; the destructor closes it.
  TExportGradebook();
  ~TExportGradebook();
  TExportGradebook(const TExportGradebook&) = delete;
  TExportGradebook& operator=(const TExportGradebook&) = delete;

  // A test of the subject, also added to Toetsen().
  TIngaveToets* AddToets(const std::string& code, const std::string& omschrijving, TDateTime datum,
                         double maximum, TValueType type = vtNumerical);
  TBerekenToets* AddBereken(const std::string& code, const std::string& formule, TDateTime datum);
  TBasePunt* AddNumber(TBaseToets* toets, TLeerling* leerling, double value);
  TBasePunt* AddLetter(TBaseToets* toets, TLeerling* leerling, const std::string& value);
  TBasePunt* AddAfwezig(TBaseToets* toets, TLeerling* leerling, const std::string& code);

  // The subject's tests in the order they were added; owns none.
  TBaseToetsList& Toetsen() { return *toetsen_; }
  // Display members (TDisplayLid) of the given pupils, in that order; a null
  // pupil gives a display member without membership.
  std::unique_ptr<TBaseObjectList> DisplayLeden(const std::vector<TLeerling*>& leerlingen) const;

  // `pupils` pupils and `tests` tests (every fifth calculated, the others
  // numeric), every entered point filled, every tenth an absence.
  void FillGroup(int pupils, int tests);

private:
  std::unique_ptr<TBaseToetsList> toetsen_;
};

// The format numbers of the export with how a reader sees them.
struct TExportFormatInfo {
  int Format;
  const char* Name;
  const char* Reader;  // xls, ods or xlsx
  const char* Extension;
  int BiffVersion;  // 50 or 80 for the .xls formats, 0 otherwise
};
extern const std::vector<TExportFormatInfo> kExportFormats;
const TExportFormatInfo& ExportFormatInfo(int format);

struct TSheetCell {
  std::string Kind;  // "text" or "number"
  std::string Text;
  double Number = 0;
  bool operator==(const TSheetCell&) const = default;
};
void PrintTo(const TSheetCell& cell, std::ostream* os);
TSheetCell Txt(std::string text);
TSheetCell Num(double value);
// Cells by (row, column), from 0.
using TSheetCells = std::map<std::pair<uint32_t, uint32_t>, TSheetCell>;

struct TSheetRead {
  std::vector<std::string> Sheets;
  TSheetCells Cells;
  int BiffVersion = 0;
};
// What the independent reader of the format finds in the file.
TSheetRead ReadSheet(int format, const std::string& path);

class TScratchFolder;

// A fresh folder under the system's temporary folder, removed with its content.
class TExportFolder {
public:
  TExportFolder();
  ~TExportFolder();
  TExportFolder(const TExportFolder&) = delete;
  TExportFolder& operator=(const TExportFolder&) = delete;

  std::string File(const std::string& name) const;
  std::vector<std::string> Entries() const;

private:
  std::unique_ptr<TScratchFolder> folder_;
};

}  // namespace notilo::testing
