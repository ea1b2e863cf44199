// A generated gradebook of 40 groups x 30 pupils x 40 tests (48,000 points) on
// the stand-in: open it and load every group, then save 1,000 changed points.
// Reports the time, the number of requests and the program's own CPU time of
// each (the stand-in runs in a process of its own; the save also reports the
// stand-in's CPU time per request), the process's peak memory,
// and the heap in use after each of ten open-close cycles.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "core/mdlnotilo_toets.h"
#include "server/notiloload.h"
#include "tests/benchmarks/common/measure.h"
#include "tests/benchmarks/common/standin_gradebook.h"

namespace notilo {
namespace {

constexpr int kGroups = 40;
constexpr int kPupils = 30;
constexpr int kTests = 40;
constexpr int kChangedPoints = 1000;

std::string GradebookSpec() {
  return std::to_string(kGroups) + "x" + std::to_string(kPupils) + "x" + std::to_string(kTests);
}

using bench::PeakRSSMegabytes;
using bench::ProcessCPU;
using TSetup = bench::TStandInGradebook;

// The reads of the points window for every group, as when each is selected.
void LoadAllGroups() {
  TNotilo& notilo = *GNotilo();
  for (int i = 0; i < notilo.Groepen()->Count(); ++i) {
    TGroep* groep = notilo.Groepen()->GetItems(i);
    groep->Vakken()->Read();
    if (groep->Bronnen()->Count() == 0) groep->Bronnen()->Read();
    if (groep->Leden()->Count() == 0) groep->Leden()->Read();
    if (groep->Toetsen()->Count() == 0) groep->Toetsen()->Read();
    if (groep->Punten()->Count() == 0) groep->Punten()->Read();
  }
}

void BM_OpenAndLoadEveryGroup(benchmark::State& state) {
  TSetup setup(GradebookSpec());
  double requests = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double before = setup.Requests();
    const double cpuBefore = ProcessCPU();
    OpenNotiloByID("notilo", "", "", "", setup.NotiloID());
    LoadAllGroups();
    cpu = ProcessCPU() - cpuBefore;
    requests = setup.Requests() - before;
  }
  state.counters["requests"] = requests;
  state.counters["points"] = GNotilo()->Punten()->Count();
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["peak_MB"] = PeakRSSMegabytes();
}

void BM_SaveChangedPoints(benchmark::State& state) {
  TSetup setup(GradebookSpec());
  OpenNotiloByID("notilo", "", "", "", setup.NotiloID());
  LoadAllGroups();
  double requests = 0;
  double totalRequests = 0;
  double cpu = 0;
  double system = 0;
  double standIn = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    TBasePuntList& punten = *GNotilo()->Punten();
    // As the points-entry dialog does: the value changes and the point is marked for its update.
    for (int i = 0; i < kChangedPoints; ++i) {
      TBasePunt* punt = punten.GetItems(i * (punten.Count() / kChangedPoints));
      punt->GetValue()->SetAsFloat(TFixed::FromInt(round % 20));
      punt->MarkDirty();
    }
    const double before = setup.Requests();
    state.ResumeTiming();
    const double cpuBefore = ProcessCPU();
    const double systemBefore = bench::ProcessSystemCPU();
    const double standInBefore = bench::OtherProcessCPU(setup.StandInPid());
    SaveNotiloData();
    cpu += ProcessCPU() - cpuBefore;
    system += bench::ProcessSystemCPU() - systemBefore;
    standIn += bench::OtherProcessCPU(setup.StandInPid()) - standInBefore;
    requests = setup.Requests() - before;
    totalRequests += requests;
  }
  state.counters["requests"] = requests;
  state.counters["cpu_us/request"] = cpu * 1e6 / totalRequests;
  // The part spent in the system: sending and receiving on the socket.
  state.counters["sys_us/request"] = system * 1e6 / totalRequests;
  // What answering costs the stand-in, so that points/s can be read as the program's own figure.
  state.counters["standin_us/request"] = standIn * 1e6 / totalRequests;
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kChangedPoints, benchmark::Counter::kIsRate);
}

// Ten times: open, load every group, close. The heap in use after the second
// close and after the tenth tells whether a cycle leaves anything behind.
void BM_OpenCloseCycles(benchmark::State& state) {
  TSetup setup(GradebookSpec());
  double second = 0;
  double tenth = 0;
  for (auto _ : state) {
    for (int cycle = 1; cycle <= 10; ++cycle) {
      OpenNotiloByID("notilo", "", "", "", setup.NotiloID());
      LoadAllGroups();
      SetGNotilo(nullptr);
      malloc_trim(0);
      const double inUse = static_cast<double>(mallinfo2().uordblks);
      if (cycle == 2) second = inUse;
      if (cycle == 10) tenth = inUse;
    }
  }
  state.counters["heap_after_2_kB"] = second / 1024.0;
  state.counters["growth_2_to_10_kB"] = (tenth - second) / 1024.0;
  state.counters["peak_MB"] = PeakRSSMegabytes();
}

BENCHMARK(BM_OpenAndLoadEveryGroup)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChangedPoints)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCloseCycles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
