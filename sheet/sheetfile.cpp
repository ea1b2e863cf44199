/*
 * Writes a finished file's bytes to disk through stdio and raises ESpreadsheetError with the
 * strerror text when opening, writing or closing fails.
 */
#include "sheet/sheetfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sheet/workbook.h"

namespace notilo {

void WriteSheetBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw ESpreadsheetError(std::strerror(errno));
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  // errno is saved after each call because fclose may overwrite it. The file is closed even after
  // a short write, and the write error is reported before the close error.
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  if (written != bytes.size()) throw ESpreadsheetError(std::strerror(writeError));
  if (!closed) throw ESpreadsheetError(std::strerror(closeError));
}

}  // namespace notilo
