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
#include "tests/ui/config_ui_fixture.h"
#include "ui/main/frmconfiguratie.h"

namespace notilo {
namespace {

// The offscreen application, a private configuration folder and the gradebook, once per run.
struct TRun {
  TRun() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", dir.path().toStdString().c_str(), 1);
    app = std::make_unique<QApplication>(argc, argv);
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    testing::RegisterBindings();
    book = std::make_unique<testing::TConfigGradebook>(10, 10, 10);
  }

  QTemporaryDir dir;
  int argc = 1;
  char name[16] = "bench_ui";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  std::unique_ptr<testing::TConfigGradebook> book;
};

TRun& Run() {
  static TRun run;
  return run;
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
