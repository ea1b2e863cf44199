#pragma once
// Excel 5 (BIFF5) and Excel 97-2003 (BIFF8) workbooks of one worksheet: the
// record stream, and the .xls file that holds it in an OLE2 compound file.
#include <string>

#include "sheet/workbook.h"

namespace notilo {

enum class TBiffVersion { bvBiff5, bvBiff8 };

// Excel 5 cells hold at most 255 characters, Excel 97-2003 cells 32767 UTF-16
// units; longer texts are cut.
constexpr size_t kBiff5MaxText = 255;
constexpr size_t kBiff8MaxText = 32767;
// Largest record body; longer shared-string tables go on in CONTINUE records.
constexpr size_t kBiff8MaxRecordData = 8224;

// The workbook stream: globals (fonts, formats, sheet list, shared strings)
// followed by the worksheet's cells.
std::string BuildBiffStream(const TWorksheet& sheet, TBiffVersion version);
// The stream as "Book" (BIFF5) or "Workbook" (BIFF8) of an OLE2 file at
// `path`; ESpreadsheetError with the reason on failure.
void WriteBiffFile(const std::string& path, const TWorksheet& sheet, TBiffVersion version);

}  // namespace notilo
