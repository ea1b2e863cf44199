/*
 * Runs the Qt benchmarks inside one QApplication. It picks the offscreen platform when the
 * environment names none and sets the C numeric locale. It then runs the chosen benchmarks and
 * calls every registered cleanup in registration order, all before `app` is destroyed at the end
 * of main.
 */
#include "tests/benchmarks/common/qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/numericlocale.h"

#include <utility>
#include <vector>

namespace notilo::bench {

namespace {

// A function-local static, so AtQtBenchmarkEnd can be called from any benchmark without depending
// on static initialisation order.
std::vector<std::function<void()>>& Cleanups() {
  static std::vector<std::function<void()>> cleanups;
  return cleanups;
}

}  // namespace

void AtQtBenchmarkEnd(std::function<void()> cleanup) { Cleanups().push_back(std::move(cleanup)); }

}  // namespace notilo::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  notilo::UseCNumericLocale();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Cleanups run here while `app` still exists; left to static destruction, they would run after
  // it is gone.
  for (auto& cleanup : notilo::bench::Cleanups()) cleanup();
  benchmark::Shutdown();
  return 0;
}
