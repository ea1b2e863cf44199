#pragma once
// Office Open XML workbooks (.xlsx) of one worksheet, through libxlsxwriter.
#include <string>

#include "sheet/workbook.h"

namespace notilo {

// Excel cells hold at most 32767 characters; longer texts are cut.
constexpr size_t kXlsxMaxText = 32767;

// ESpreadsheetError with libxlsxwriter's text on failure.
void WriteXlsxFile(const std::string& path, const TWorksheet& sheet);

}  // namespace notilo
