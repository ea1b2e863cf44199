#pragma once
// OLE2 compound files (through libgsf), the container of .xls workbooks.
#include <string>
#include <string_view>

namespace notilo {

// Writes an OLE2 file at `path` that holds one stream. Raises
// ESpreadsheetError with the library's message on failure.
void WriteOleFile(const std::string& path, const char* streamName, std::string_view data);

}  // namespace notilo
