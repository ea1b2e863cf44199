// Exporting a subject of a group of 30 pupils and 40 tests to each format.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/mdldisplay.h"
#include "tests/ui/export_fixture.h"
#include "ui/print/mdlspreadsheet.h"

namespace notilo {
namespace {

// `format` is bound per registration by BENCHMARK_CAPTURE. The sheet is set up once, each
// iteration rewrites the same file, and the final file's size becomes the bytes counter.
void BM_ExportPunten(benchmark::State& state, int format) {
  testing::TExportGradebook book;
  book.FillGroup(30, 40);
  TBaseObjectList leden;
  FillDisplayLeden(*book.groep->Leden(), leden);
  testing::TExportFolder folder;
  TExportPuntenBlad blad;
  blad.SetFormat(format);
  blad.SetFileName(folder.File("punten" + ExportFormatExtension(format)));
  blad.SetToetsen(&book.Toetsen());
  blad.SetGroep(book.groep);
  blad.SetVak(book.vak);
  blad.SetLeden(&leden);
  for (auto _ : state) blad.Execute();
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(blad.FileName()));
}

void Configure(benchmark::internal::Benchmark* b) {
  // Nine repetitions, with only their aggregates reported instead of every single run.
  b->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(BM_ExportPunten, Excel5, efExcel5)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ExportPunten, Excel8, efExcel8)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ExportPunten, OpenDocument, efOpenOffice)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ExportPunten, OOXML, efExcel2007)->Apply(Configure);

}  // namespace
}  // namespace notilo
