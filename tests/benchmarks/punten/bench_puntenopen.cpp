// The points window opened cold on a group of 400 pupils with three subjects of
// 60 columns (15 calculated), read from the stand-in on loopback: from showing
// the window until the first subject is painted. Reports the server reads and
// the process's peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPointer>

#include <stdexcept>

#include "server/notiloload.h"
#include "tests/benchmarks/common/measure.h"
#include "tests/benchmarks/common/standin_gradebook.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo {
namespace {

void BM_FirstSubjectShownCold(benchmark::State& state) {
  bench::TStandInGradebook setup("1x400x60x3x15");
  double requests = 0;
  int columns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenNotiloByID("notilo", "", "", "", setup.NotiloID());
    const double before = setup.Requests();
    state.ResumeTiming();
    QPointer<TPuntenForm> form = ShowPuntenForm(nullptr);
    QApplication::processEvents();
    state.PauseTiming();
    requests = setup.Requests() - before;
    columns = form->GridMediator()->ColumnCount();
    form->CloseNotilo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  if (columns != 63) throw std::runtime_error("The first subject was not shown");
  state.counters["reads"] = requests;
  state.counters["peak_MB"] = bench::PeakRSSMegabytes();
  state.SetLabel("400 pupils, 3 subjects x 60 columns (15 calculated)");
}
BENCHMARK(BM_FirstSubjectShownCold)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
