#pragma once
// Writing a finished spreadsheet file's bytes.
#include <string>
#include <string_view>

namespace notilo {

// Writes `bytes` to `path`, replacing its content; ESpreadsheetError with the
// system's reason on failure.
void WriteSheetBytes(const std::string& path, std::string_view bytes);

}  // namespace notilo
