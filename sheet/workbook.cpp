/*
 * Keeps one worksheet as a sparse, ordered map of text and number cells and writes it in one of
 * four spreadsheet formats. Cell writes clean the text first; an empty result deletes the cell,
 * and each write tracks the widest column used. The row count comes from the last map key, because
 * keys sort row-first. WriteToFile checks the sheet's size against the chosen format's limits
 * before anything is written. It then calls the format's writer on the path that WriteFileSafely
 * supplies, and rewraps that writer's ESpreadsheetError with the target file name.
 */
#include "sheet/workbook.h"

#include <algorithm>
#include <cmath>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/safefile.h"
#include "sheet/biffwriter.h"
#include "sheet/odswriter.h"
#include "sheet/sheettext.h"
#include "sheet/xlsxwriter_adapter.h"

namespace notilo {

namespace {

// The cap is compared with UTF8Length of the name, not with its byte size.
constexpr size_t kMaxSheetNameLength = 31;

bool ValidSheetName(const std::string& name) {
  if (name.empty() || UTF8Length(name) > kMaxSheetNameLength) return false;
  // A name that CleanCellText would alter is refused rather than silently changed, so the stored
  // name is exactly the one given.
  if (CleanCellText(name) != name || name.find('\n') != std::string::npos || name.find('\t') != std::string::npos)
    return false;
  if (name.find_first_of(":\\/?*[]") != std::string::npos) return false;
  // Only an apostrophe at the first or last position fails: "It's" passes, "'A" does not.
  return name.front() != '\'' && name.back() != '\'';
}

struct TFormatLimits {
  uint32_t Rows;
  uint32_t Cols;
};

// OpenDocument and OOXML leave the switch and share the final return of 1048576 rows and 16384
// columns.
TFormatLimits LimitsOf(TSpreadsheetFormat format) {
  switch (format) {
    // An Excel 5 sheet has 16,384 rows although its records could address more.
    case TSpreadsheetFormat::sfExcel5: return {16384, 256};
    case TSpreadsheetFormat::sfExcel8: return {65536, 256};
    case TSpreadsheetFormat::sfOpenDocument:
    case TSpreadsheetFormat::sfOOXML: break;
  }
  return {1048576, 16384};
}

}  // namespace

TWorksheet::TWorksheet(std::string name) : name_(std::move(name)) {
  if (!ValidSheetName(name_)) throw ESpreadsheetError(Format("Ongeldige naam voor een werkblad: \"%s\".", name_.c_str()));
}

void TWorksheet::WriteText(uint32_t row, uint32_t col, std::string_view utf8) {
  std::string text = CleanCellText(utf8);
  // Writing empty or fully cleaned-away text removes any earlier cell there, so no empty text cell
  // is ever stored; colCount_ is not lowered.
  if (text.empty()) {
    cells_.erase(CellKey(row, col));
    return;
  }
  // operator[] creates the cell when it is absent; every field is reset, so a cell that held a
  // number keeps nothing from before.
  TCell& cell = cells_[CellKey(row, col)];
  cell.Kind = TCellKind::ckText;
  cell.Text = std::move(text);
  cell.Number = 0;
  // colCount_ is 64-bit, so column 0xFFFFFFFF gives 2^32 instead of wrapping to 0; it only grows.
  colCount_ = std::max<uint64_t>(colCount_, uint64_t(col) + 1);
}

void TWorksheet::WriteNumber(uint32_t row, uint32_t col, double value) {
  // NaN and both infinities are refused; the message numbers rows and columns from 1.
  if (!std::isfinite(value))
    throw ESpreadsheetError(Format("Cel (rij %u, kolom %u) krijgt geen geldig getal.", row + 1, col + 1));
  TCell& cell = cells_[CellKey(row, col)];
  cell.Kind = TCellKind::ckNumber;
  cell.Text.clear();
  cell.Number = value;
  colCount_ = std::max<uint64_t>(colCount_, uint64_t(col) + 1);
}

const TCell* TWorksheet::FindCell(uint32_t row, uint32_t col) const {
  const auto it = cells_.find(CellKey(row, col));
  return it == cells_.end() ? nullptr : &it->second;
}

// The counts stop at UINT32_MAX rather than wrap round to 0, so the size
// check before writing still refuses a cell at the end of the range.
uint32_t TWorksheet::RowCount() const {
  // Keys sort by row, then column, so the last entry holds the highest row: a lone cell at row 4
  // gives 5.
  return cells_.empty() ? 0 : uint32_t(std::min<uint64_t>(uint64_t(CellRow(cells_.rbegin()->first)) + 1, UINT32_MAX));
}

uint32_t TWorksheet::ColCount() const { return uint32_t(std::min<uint64_t>(colCount_, UINT32_MAX)); }

TWorkbook::TWorkbook(std::string worksheetName) : sheet_(std::move(worksheetName)) {}

void TWorkbook::WriteToFile(const std::string& fileName, TSpreadsheetFormat format) const {
  // Checked before anything is written, so a refused workbook leaves no trace.
  const TFormatLimits limits = LimitsOf(format);
  // A sheet using row index 16384 has RowCount 16385, so Excel 5 refuses it and Excel 8 accepts
  // it.
  if (sheet_.RowCount() > limits.Rows || sheet_.ColCount() > limits.Cols)
    throw ESpreadsheetError(Format("Het werkblad is te groot voor dit bestandsformaat: hoogstens %u rijen en %u kolommen.",
                                   limits.Rows, limits.Cols));
  WriteFileSafely(fileName, [&](const std::string& tempPath) {
    // Only ESpreadsheetError is rewrapped; any other exception leaves the lambda unchanged.
    try {
      switch (format) {
        case TSpreadsheetFormat::sfExcel5: WriteBiffFile(tempPath, sheet_, TBiffVersion::bvBiff5); break;
        case TSpreadsheetFormat::sfExcel8: WriteBiffFile(tempPath, sheet_, TBiffVersion::bvBiff8); break;
        case TSpreadsheetFormat::sfOpenDocument: WriteOdsFile(tempPath, sheet_); break;
        case TSpreadsheetFormat::sfOOXML: WriteXlsxFile(tempPath, sheet_); break;
      }
    } catch (const ESpreadsheetError& e) {
      // The user chose the target; the temporary file's name means nothing to them.
      throw ESpreadsheetError(Format("Kon het rekenblad \"%s\" niet schrijven: %s", fileName.c_str(), e.what()));
    }
  });
}

}  // namespace notilo
