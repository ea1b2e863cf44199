#pragma once
// A workbook with one named worksheet of text and number cells, written as
// Excel 5, Excel 97-2003, OpenDocument or Office Open XML. Knows nothing of
// gradebooks.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/exceptions.h"

namespace notilo {

enum class TSpreadsheetFormat {
  sfExcel5,        // BIFF5 .xls, text in Windows-1252
  sfExcel8,        // BIFF8 .xls (Excel 97-2003), Unicode text
  sfOpenDocument,  // .ods
  sfOOXML          // .xlsx
};

// A workbook that cannot be built or written as asked.
NOTILO_DECLARE_EXCEPTION(ESpreadsheetError, Exception);

enum class TCellKind { ckText, ckNumber };

struct TCell {
  TCellKind Kind = TCellKind::ckText;
  std::string Text;  // UTF-8, for ckText
  double Number = 0;  // for ckNumber
};

// Cells in row-major order, keyed by (row << 32 | column).
using TCellMap = std::map<uint64_t, TCell>;

inline uint64_t CellKey(uint32_t row, uint32_t col) { return (uint64_t(row) << 32) | col; }
inline uint32_t CellRow(uint64_t key) { return uint32_t(key >> 32); }
inline uint32_t CellCol(uint64_t key) { return uint32_t(key & 0xFFFFFFFFu); }

class TWorksheet {
public:
  explicit TWorksheet(std::string name);

  const std::string& Name() const { return name_; }

  // Rows and columns count from 0. A later write to the same cell replaces it;
  // an empty text leaves the cell empty.
  void WriteText(uint32_t row, uint32_t col, std::string_view utf8);
  void WriteNumber(uint32_t row, uint32_t col, double value);

  const TCell* FindCell(uint32_t row, uint32_t col) const;
  const TCellMap& Cells() const { return cells_; }
  // One past the last used row and column; 0 when the sheet is empty. A cell
  // in the last row or column of the address range gives UINT32_MAX.
  uint32_t RowCount() const;
  uint32_t ColCount() const;

private:
  std::string name_;
  TCellMap cells_;
  uint64_t colCount_ = 0;
};

class TWorkbook {
public:
  // The worksheet's name must suit every format: 1 to 31 characters, none of
  // : \ / ? * [ ] and no apostrophe at either end.
  explicit TWorkbook(std::string worksheetName);

  TWorksheet& Worksheet() { return sheet_; }
  const TWorksheet& Worksheet() const { return sheet_; }

  // Writes the workbook to `fileName`, replacing an existing file. On failure
  // ESpreadsheetError or EFileError is raised and the old file is untouched.
  void WriteToFile(const std::string& fileName, TSpreadsheetFormat format) const;

private:
  TWorksheet sheet_;
};

}  // namespace notilo
