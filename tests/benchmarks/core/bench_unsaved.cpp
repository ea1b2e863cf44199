// "Is anything unsaved" on a gradebook of 40 groups x 30 pupils x 40 tests
// (48,000 points) loaded from the stand-in, as closing asks it: with nothing
// unsaved, with one changed point, and right after the gradebook changed its
// shape (a point made), when the gradebook is walked anew. Also the teacher's
// description of 1,000 changed points.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

#include "core/mdlnotilo_toets.h"
#include "core/mdlunsaved.h"
#include "server/notiloload.h"
#include "tests/benchmarks/common/standin_gradebook.h"

namespace notilo {
namespace {

constexpr int kGroups = 40;
constexpr int kPupils = 30;
constexpr int kTests = 40;

// The stand-in and the loaded gradebook, made once for every benchmark.
class TLoaded {
public:
  TLoaded() : setup_(std::to_string(kGroups) + "x" + std::to_string(kPupils) + "x" + std::to_string(kTests)) {
    OpenNotiloByID("notilo", "", "", "", setup_.NotiloID());
    TNotilo& notilo = *GNotilo();
    // Each group's subjects, columns and points, as the points window reads them.
    for (TtiObject* obj : notilo.Groepen()->Raw()) {
      auto* groep = static_cast<TGroep*>(obj);
      for (TBaseObjectList* list : std::initializer_list<TBaseObjectList*>{groep->Vakken(), groep->Toetsen(), groep->Punten()})
        list->Read();
    }
    // Settings the loading filled in are stored, as the main window does on opening.
    if (HasUnsavedChanges(notilo)) SaveNotiloData(&notilo);
  }
  TNotilo& Notilo() { return *GNotilo(); }
  TBasePunt* Punt(int i) { return GNotilo()->Punten()->GetItems(i); }

private:
  bench::TStandInGradebook setup_;
};

TLoaded& Loaded() {
  static TLoaded loaded;
  return loaded;
}

void BM_HasUnsavedChanges_NothingUnsaved(benchmark::State& state) {
  TNotilo& notilo = Loaded().Notilo();
  bool unsaved = true;
  for (auto _ : state) benchmark::DoNotOptimize(unsaved = HasUnsavedChanges(notilo));
  if (unsaved) state.SkipWithError("the loaded gradebook holds unsaved changes");
  state.counters["points"] = notilo.Punten()->Count();
}

void BM_HasUnsavedChanges_OneChangedPoint(benchmark::State& state) {
  TNotilo& notilo = Loaded().Notilo();
  // The last point: the answer is found at the end of the gradebook.
  TBasePunt* punt = Loaded().Punt(notilo.Punten()->Count() - 1);
  punt->MarkDirty();
  bool unsaved = false;
  for (auto _ : state) benchmark::DoNotOptimize(unsaved = HasUnsavedChanges(notilo));
  if (!unsaved) state.SkipWithError("the changed point is not seen");
  punt->SetObjectState(posClean);
}

void BM_HasUnsavedChanges_AfterAPointWasMade(benchmark::State& state) {
  TNotilo& notilo = Loaded().Notilo();
  TBasePunt* punt = Loaded().Punt(notilo.Punten()->Count() - 1);
  punt->MarkDirty();
  bool unsaved = false;
  for (auto _ : state) {
    state.PauseTiming();
    // A new object changes the gradebook's shape: the next question walks it again.
    notilo.Punten()->Delete(notilo.Punten()->IndexOf(notilo.Punten()->AddPunt(punt->Toets(), false)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(unsaved = HasUnsavedChanges(notilo));
  }
  if (!unsaved) state.SkipWithError("the changed point is not seen");
  punt->SetObjectState(posClean);
}

void BM_DescribeUnsavedChanges_1000Points(benchmark::State& state) {
  TNotilo& notilo = Loaded().Notilo();
  const int count = notilo.Punten()->Count();
  for (int i = 0; i < 1000; ++i) Loaded().Punt(i * (count / 1000))->MarkDirty();
  size_t lines = 0;
  for (auto _ : state) benchmark::DoNotOptimize(lines = DescribeUnsavedChanges(notilo).size());
  state.counters["lines"] = static_cast<double>(lines);
  for (int i = 0; i < 1000; ++i) Loaded().Punt(i * (count / 1000))->SetObjectState(posClean);
}

BENCHMARK(BM_HasUnsavedChanges_NothingUnsaved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HasUnsavedChanges_OneChangedPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HasUnsavedChanges_AfterAPointWasMade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DescribeUnsavedChanges_1000Points)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
