#pragma once
// OLE2 compound files (through libgsf), the container of .xls workbooks.
#include <string>
#include <string_view>

namespace notilo {

// The bytes of an OLE2 file that holds one stream. Raises ESpreadsheetError
// with the library's message on failure.
std::string BuildOleFile(const char* streamName, std::string_view data);

}  // namespace notilo
