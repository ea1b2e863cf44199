// Creating, showing and closing the configuration dialog: the bindings of
// both mediators, the two code-list grids, the first paint and the writing of
// the configuration file when the dialog goes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "core/config.h"
#include "tests/benchmarks/common/qt_bench_main.h"
#include "tests/ui/config_ui_fixture.h"
#include "ui/main/frmconfiguratie.h"

namespace notilo {
namespace {

// A private configuration folder and the gradebook, once per run, inside the
// application of the benchmarks' main.
struct TRun {
  TRun() {
    setenv("XDG_CONFIG_HOME", dir.path().toStdString().c_str(), 1);
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    testing::RegisterBindings();
    book = std::make_unique<testing::TConfigGradebook>(10, 10, 10);
  }

  QTemporaryDir dir;
  std::unique_ptr<testing::TConfigGradebook> book;
};

// Freed while the application still exists: Qt's own clean-up at exit comes first.
std::unique_ptr<TRun> gRun;

TRun& Run() {
  if (!gRun) {
    gRun = std::make_unique<TRun>();
    bench::AtQtBenchmarkEnd([] { gRun.reset(); });
  }
  return *gRun;
}

void BM_ConfiguratieCreateShowClose(benchmark::State& state) {
  TRun& run = Run();
  for (auto _ : state) {
    auto form = std::make_unique<TConfiguratieForm>();
    form->SetConfiguratie(run.book->Configuratie());
    form->show();
    QApplication::processEvents();
    form->BClose()->click();
    if (form->result() != QDialog::Accepted) state.SkipWithError("the dialog did not close with OK");
    form.reset();
  }
}
BENCHMARK(BM_ConfiguratieCreateShowClose)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
