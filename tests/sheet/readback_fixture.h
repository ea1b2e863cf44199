#pragma once
// Reading written spreadsheets back with an independent reader (Python's
// xlrd, openpyxl and odfpy, run by readback.py) and a scratch folder per test.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "sheet/workbook.h"

namespace notilo::testing {

struct TFormatInfo {
  TSpreadsheetFormat Kind;
  const char* Name;
  const char* Reader;  // the reader readback.py uses: xls, ods or xlsx
  const char* Extension;
};

extern const std::vector<TFormatInfo> kFormats;
const TFormatInfo& FormatInfo(TSpreadsheetFormat format);

struct TReadCell {
  std::string Kind;  // "text" or "number"
  std::string Text;
  double Number = 0;
  bool operator==(const TReadCell&) const = default;
};
void PrintTo(const TReadCell& cell, std::ostream* os);
using TReadCells = std::map<std::pair<uint32_t, uint32_t>, TReadCell>;

TReadCell Text(std::string text);
TReadCell Number(double value);

// What the reader makes of the file: sheet names, cells and container facts.
nlohmann::json ReadBack(const TFormatInfo& format, const std::string& path);
TReadCells CellsOf(const nlohmann::json& read);

// A fresh folder under the system's temporary folder, removed with its content.
class TScratchFolder {
public:
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::vector<std::string> Entries() const;

private:
  std::filesystem::path path_;
};

}  // namespace notilo::testing
