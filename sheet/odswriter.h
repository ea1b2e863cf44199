#pragma once
// OpenDocument spreadsheets (.ods) of one worksheet: a zip archive, its first
// entry "mimetype" stored uncompressed, with a manifest and the content.
#include <string>

#include "sheet/workbook.h"

namespace notilo {

// content.xml of the worksheet.
std::string BuildOdsContent(const TWorksheet& sheet);
// ESpreadsheetError with the reason on failure.
void WriteOdsFile(const std::string& path, const TWorksheet& sheet);

}  // namespace notilo
