// The points window at the size of a large group: 400 pupils, three subjects
// of 60 columns each (15 calculated). Every figure is the window's own work
// from the user's action until the grid has been painted again: a tab switch,
// a filter change, one point changed in the model, and the points-entry
// dialog's OK with one changed point. The read and save groups are ones that
// send nothing, so no figure holds a server's time. Peak memory is reported
// as the process's maximum resident size.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/format.h"
#include "base/regional.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "tests/benchmarks/common/measure.h"
#include "tests/benchmarks/common/qt_bench_main.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo {
namespace {

constexpr int kPupils = 400;
constexpr int kVakken = 3;
constexpr int kEntered = 45;
constexpr int kCalculated = 15;

// Accepts nothing: the lists are filled and every object is clean, as after loading.
class TNoVisit : public TtiVisitor {
public:
  const char* ClassName() const override { return "TNoVisit"; }
  bool AcceptVisitor() override { return false; }
};

struct TBench {
  TBench() {
    setenv("XDG_CONFIG_HOME", config.path().toStdString().c_str(), 1);
    RegionalSettings().DecimalSeparator = ',';
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    for (const char* group : {"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList",
                              "SavePunt", "SaveToets"})
      GTIOPFManager().VisitorManager().RegisterVisitor<TNoVisit>(group);
    GRemoteMode = true;
    MakeGradebook();
    form = ShowPuntenForm(nullptr);
    form->resize(1600, 1000);
    QApplication::processEvents();
    if (form->GridMediator()->ColumnCount() != 3 + kEntered + kCalculated)
      throw std::runtime_error("The first subject is not shown");
    // Every subject shown twice, as after a moment's work: the first showing
    // makes the subject's missing calculated points, the second finds every
    // calculated value worked out for the gradebook as it now is.
    for (int tab : {1, 2, 0, 1, 2, 0}) {
      form->TCVakken->setCurrentIndex(tab);
      QApplication::processEvents();
    }
  }

  void MakeGradebook() {
    SetGNotilo(std::make_unique<TNotilo>());
    TNotilo* notilo = GNotilo();
    TConfiguratie* config = notilo->Configuratie();
    for (int i = 1; i <= 8; ++i) config->SetKleur(i, 0x00C0C0C0 + i * 0x10);
    TTypeBeoordeling* type = config->TypeBeoordelingen()->AddTypeBeoordeling(false);
    type->SetCode("TOETS");
    type->SetKleur(0x00E0FFE0);
    TAfwezigCode* ziek = config->AfwezigCodes()->AddAfwezigCode(false);
    ziek->SetCode("Z");
    ziek->SetKleur(0x00C0FFFF);
    TGroep* groep = notilo->Groepen()->AddGroep(false);
    groep->SetOmschrijving("Groep 1");
    std::vector<TLeerling*> leerlingen;
    for (int p = 0; p < kPupils; ++p) {
      TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
      leerling->OID().SetAsInt64(1000 + p);
      leerling->SetNaam(Format("Leerling%03d", p));
      leerling->SetVoornaam("Voornaam");
      leerling->AddToGroep(groep, EncodeDate(2023, 9, 1));
      TLid* lid = groep->Leden()->FindByLeerling(leerling);
      lid->SetKlas(Format("%dA", 1 + p / 25));
      lid->SetKlasNummer(p % 25 + 1);
      leerlingen.push_back(leerling);
    }
    for (int v = 0; v < kVakken; ++v) {
      TVak* vak = groep->Vakken()->AddVak(false);
      vak->SetCode(Format("V%d", v));
      vak->SetNaam(Format("Vak %d", v));
      vak->SetGroep(groep);
      std::vector<TIngaveToets*> entered;
      for (int c = 0; c < kEntered; ++c) {
        auto toets = std::make_unique<TIngaveToets>();
        TIngaveToets* raw = toets.get();
        groep->Toetsen()->Add(std::move(toets));
        raw->SetGroep(groep);
        raw->SetVak(vak);
        raw->SetCode(Format("T%d", c));
        raw->SetOmschrijving(Format("Toets %d", c));
        raw->SetDatum(EncodeDate(2023, 9, 4) + c * 5);
        raw->SetTypeBeoordeling(type);
        raw->SetValueType(vtNumerical);
        raw->SetMaximum(TFixed::FromInt(10 + c % 3 * 5));
        raw->SetGewenst(TFixed::FromInt(5));
        entered.push_back(raw);
        if (v == 0 && c == 3) changedToets = raw;
      }
      for (int c = 0; c < kCalculated; ++c) {
        std::string formule;
        for (int k = 0; k < 6; ++k)
          formule += Format("%s(%d*'T%d')", k > 0 ? "+" : "", 1 + k % 3, (c * 3 + k) % kEntered);
        auto toets = std::make_unique<TBerekenToets>();
        TBerekenToets* raw = toets.get();
        groep->Toetsen()->Add(std::move(toets));
        raw->SetGroep(groep);
        raw->SetVak(vak);
        raw->SetCode(Format("B%d", c));
        raw->SetDatum(EncodeDate(2023, 9, 6) + c * 15);
        raw->SetFormule(formule);
        raw->SetMaximum(TFixed::FromInt(100));
      }
      for (size_t p = 0; p < leerlingen.size(); ++p) {
        for (TIngaveToets* toets : entered) {
          if ((p + toets->Code().size()) % 11 == 0) continue;
          TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
          punt->SetLeerling(leerlingen[p]);
          groep->Punten()->Add(static_cast<TtiObject*>(punt));
          if ((p * 31 + toets->Code().size()) % 23 == 0)
            punt->SetAfwezigheidsCode("Z");
          else
            punt->GetValue()->SetAsFloat(TFixed::FromInt(static_cast<int64_t>(p % 10)));
          if (toets == changedToets && p == 7) changed = punt;
        }
      }
    }
    SetCleanDeep(*notilo);
  }

  // Everything as after a read: clean, the lists too, so the window reads nothing.
  static void SetCleanDeep(TNotilo& notilo) {
    for (TtiObject* item : *notilo.Punten()) item->SetObjectState(posClean);
    for (TtiObject* item : *notilo.Groepen()) {
      auto* groep = static_cast<TGroep*>(item);
      groep->SetObjectState(posClean);
      groep->Vakken()->SetObjectState(posClean);
      for (TtiObject* toets : *groep->Toetsen()) toets->SetObjectState(posClean);
      for (TtiObject* lid : *groep->Leden()) lid->SetObjectState(posClean);
    }
  }

  // The window and the gradebook go while the application still exists.
  ~TBench() {
    if (form) form->CloseNotilo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetGNotilo(nullptr);
    SetGEnvironment(nullptr);
  }

  QTemporaryDir config;
  QPointer<TPuntenForm> form;
  TIngaveToets* changedToets = nullptr;
  TBasePunt* changed = nullptr;
};

std::unique_ptr<TBench> gBench;

TBench& Bench() {
  if (!gBench) {
    gBench = std::make_unique<TBench>();
    bench::AtQtBenchmarkEnd([] { gBench.reset(); });
  }
  return *gBench;
}

// The events the action left, the grid's repaint among them.
void Settle() { QApplication::processEvents(); }

// The timed part of an action, kept out of line so that a profiler can count
// it alone: valgrind --tool=callgrind --toggle-collect='*ActAndSettle*'.
[[gnu::noinline]] void ActAndSettle(const std::function<void()>& action) {
  action();
  Settle();
}

void SwitchTab(TBench& bench, int tab) {
  ActAndSettle([&] { bench.form->TCVakken->setCurrentIndex(tab); });
}

// The first subject shown, with the changed point's column as the current one.
void ShowChangedColumn(TBench& bench) {
  bench.form->TCVakken->setCurrentIndex(0);
  Settle();
  bench.form->GPunten->SetCol(bench.form->GridMediator()->ColumnOfToets(bench.changedToets));
  Settle();
}

// Opens the points-entry dialog on the current column, types the value for
// the eighth pupil and presses OK, then lets the window repaint; `atOK` runs
// just before the click.
void EnterPoint(TBench& bench, int value, const std::function<void()>& atOK = {}) {
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TIngavePuntenForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr) throw std::runtime_error("The points-entry dialog did not open");
    dialog->Mediator()->CommitEdit(7, 3, std::to_string(value));
    if (atOK) atOK();
    dialog->ButOK()->click();
  });
  bench.form->AIngavePunten->trigger();
  Settle();
}

// Manual timing of one part of an iteration: wall time for the benchmark,
// the process CPU of the timed parts reported as "cpu_ms".
class TTimedPart {
public:
  void Start() {
    cpu_ = bench::ProcessCPU();
    timer_.start();
  }
  void Stop(benchmark::State& state) {
    state.SetIterationTime(static_cast<double>(timer_.nsecsElapsed()) * 1e-9);
    cpuMs_ += (bench::ProcessCPU() - cpu_) * 1e3;
  }
  void Report(benchmark::State& state) const {
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs_, benchmark::Counter::kAvgIterations);
  }

private:
  QElapsedTimer timer_;
  double cpu_ = 0;
  double cpuMs_ = 0;
};

void BM_TabSwitch(benchmark::State& state) {
  TBench& bench = Bench();
  int tab = 0;
  for (auto _ : state) {
    tab = (tab + 1) % kVakken;
    SwitchTab(bench, tab);
  }
  bench.form->TCVakken->setCurrentIndex(0);
  Settle();
  state.counters["peak_MB"] = bench::PeakRSSMegabytes();
  state.SetLabel("400 pupils x 60 columns (15 calculated)");
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A teacher types a point and goes on to the next subject: the point is
// changed through the points-entry dialog (not counted), then the tab switch
// is timed. Only the changed pupil's calculated values need working out again.
void BM_TabSwitchAfterEdit(benchmark::State& state) {
  TBench& bench = Bench();
  ShowChangedColumn(bench);
  int value = 0;
  TTimedPart timed;
  for (auto _ : state) {
    value = (value + 1) % 10;
    EnterPoint(bench, value);
    timed.Start();
    SwitchTab(bench, 1);
    timed.Stop(state);
    bench.form->TCVakken->setCurrentIndex(0);
    Settle();
  }
  timed.Report(state);
  state.SetLabel("a point changed in the first subject, then the second subject shown");
}
BENCHMARK(BM_TabSwitchAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TrimesterFilter(benchmark::State& state) {
  TBench& bench = Bench();
  for (auto _ : state) {
    ActAndSettle([&] { bench.form->AFilterTrimester1->trigger(); });
  }
  if (!bench.form->GridMediator()->Filter()->TrimesterFilter().Contains(0)) {
    bench.form->AFilterTrimester1->trigger();
    Settle();
  }
  state.SetLabel("trimester 1 off or on");
}
BENCHMARK(BM_TrimesterFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnePointChange(benchmark::State& state) {
  TBench& bench = Bench();
  bench.form->TCVakken->setCurrentIndex(0);
  Settle();
  int value = 0;
  for (auto _ : state) {
    value = (value + 1) % 10;
    ActAndSettle([&] { bench.changed->GetValue()->SetAsFloat(TFixed::FromInt(value)); });
  }
  state.SetLabel("an entered point used by calculated columns");
}
BENCHMARK(BM_OnePointChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From the dialog's OK (one point changed) until the window's grid has been
// painted again; opening the dialog is not counted.
void BM_IngaveOKToRepaint(benchmark::State& state) {
  TBench& bench = Bench();
  ShowChangedColumn(bench);
  int value = 0;
  TTimedPart timed;
  for (auto _ : state) {
    value = (value + 1) % 10;
    EnterPoint(bench, value, [&] { timed.Start(); });
    timed.Stop(state);
  }
  timed.Report(state);
  state.SetLabel("one point changed, OK, grid painted");
}
BENCHMARK(BM_IngaveOKToRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
