/*
 * Copies each cell of a worksheet into a libxlsxwriter workbook at the given path and then closes
 * it. Any libxlsxwriter error code becomes an ESpreadsheetError carrying the library's text. Cells
 * go out in map order, row by row, and the loop stops at the first failed write. Texts longer than
 * kXlsxMaxText characters are cut to that length.
 */
#include "sheet/xlsxwriter_adapter.h"

#include <xlsxwriter.h>

#include "base/cp1252.h"

namespace notilo {

void WriteXlsxFile(const std::string& path, const TWorksheet& sheet) {
  lxw_workbook_options options = {};
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (workbook == nullptr) throw ESpreadsheetError(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  lxw_error error = LXW_NO_ERROR;
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.Name().c_str());
  if (worksheet == nullptr) {
    // When adding the sheet fails, the library's own name check says why; if that finds nothing
    // wrong, the failure is reported as an allocation failure.
    error = workbook_validate_sheet_name(workbook, sheet.Name().c_str());
    if (error == LXW_NO_ERROR) error = LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  // With a null worksheet, error is already set, so the loop body never runs.
  for (auto it = sheet.Cells().begin(); error == LXW_NO_ERROR && it != sheet.Cells().end(); ++it) {
    const lxw_row_t row = CellRow(it->first);
    const lxw_col_t col = lxw_col_t(CellCol(it->first));
    const TCell& cell = it->second;
    if (cell.Kind == TCellKind::ckNumber) {
      error = worksheet_write_number(worksheet, row, col, cell.Number, nullptr);
    } else if (UTF8Length(cell.Text) > kXlsxMaxText) {
      error = worksheet_write_string(worksheet, row, col, UTF8Left(cell.Text, kXlsxMaxText).c_str(), nullptr);
    } else {
      error = worksheet_write_string(worksheet, row, col, cell.Text.c_str(), nullptr);
    }
  }
  // Closing also frees the workbook, so it runs after a failed cell as well.
  const lxw_error closeError = workbook_close(workbook);
  // The first error wins: a close error is reported only when every cell was written.
  if (error == LXW_NO_ERROR) error = closeError;
  if (error != LXW_NO_ERROR) throw ESpreadsheetError(lxw_strerror(error));
}

}  // namespace notilo
