// Writing a 100 x 60 worksheet of mixed text and numbers in each format.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "sheet/workbook.h"

namespace {

using notilo::TSpreadsheetFormat;

// The workbook is built once, untimed; each iteration only writes it to the same file, which is
// removed after the run.
void BM_WriteWorkbook(benchmark::State& state, TSpreadsheetFormat format, const char* extension) {
  notilo::TWorkbook book("Werkblad 1");
  for (uint32_t row = 0; row < 100; ++row) {
    for (uint32_t col = 0; col < 60; ++col) {
      // Cells where (row+col) % 3 == 0 hold text with non-ASCII characters, e.g. (0,0), (0,3) and
      // (1,2). The others hold numbers, e.g. row 1, col 1 gives 61/4 - 100 = -84.75.
      if ((row + col) % 3 == 0)
        book.Worksheet().WriteText(row, col, "Leerling " + std::to_string(row) + " toets " + std::to_string(col) + " é€");
      else
        book.Worksheet().WriteNumber(row, col, (row * 60 + col) / 4.0 - 100);
    }
  }
  const std::string path = (std::filesystem::temp_directory_path() / (std::string("notilo-bench-sheet") + extension)).string();
  for (auto _ : state) book.WriteToFile(path, format);
  std::filesystem::remove(path);
}

// BENCHMARK_CAPTURE passes each format and its extension as the extra arguments; both Excel
// formats write to the same .xls path.
BENCHMARK_CAPTURE(BM_WriteWorkbook, Excel5, TSpreadsheetFormat::sfExcel5, ".xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteWorkbook, Excel8, TSpreadsheetFormat::sfExcel8, ".xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteWorkbook, OpenDocument, TSpreadsheetFormat::sfOpenDocument, ".ods")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteWorkbook, OOXML, TSpreadsheetFormat::sfOOXML, ".xlsx")->Unit(benchmark::kMillisecond);

}  // namespace
