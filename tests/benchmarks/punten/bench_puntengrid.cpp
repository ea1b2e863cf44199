// The points grid of a group of 30 pupils and 40 columns (10 calculated):
// building the grid's mediators and painting the grid once, and changing one
// point (the model, the cells that follow it and their repaint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>

#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo {
namespace {

// 30 entered columns with nearly every point filled, 10 calculated columns
// each adding 8 weighted entered columns; colours and types as a gradebook has them.
struct TGroupFixture {
  // Puts a new gradebook in the global GNotilo and fills one group with a single subject, "WIS".
  // Only raw pointers are kept here: the objects belong to the gradebook's lists.
  TGroupFixture() {
    SetGNotilo(std::make_unique<TNotilo>());
    TNotilo* notilo = GNotilo();
    TConfiguratie* config = notilo->Configuratie();
    // The eight colour slots differ by 0x10 each, e.g. slot 1 gets 0x00C0C0D0 and slot 8 gets
    // 0x00C0C140.
    for (int i = 1; i <= 8; ++i) config->SetKleur(i, 0x00C0C0C0 + i * 0x10);
    TTypeBeoordeling* type = config->TypeBeoordelingen()->AddTypeBeoordeling(true);
    type->SetCode("TOETS");
    type->SetKleur(0x00E0FFE0);
    TAfwezigCode* ziek = config->AfwezigCodes()->AddAfwezigCode(true);
    ziek->SetCode("Z");
    ziek->SetKleur(0x00C0FFFF);
    groep = notilo->Groepen()->AddGroep(true);
    vak = groep->Vakken()->AddVak(true);
    vak->SetCode("WIS");
    vak->SetGroep(groep);
    std::vector<TIngaveToets*> entered;
    for (int c = 0; c < 30; ++c) {
      auto toets = std::make_unique<TIngaveToets>();
      toets->InitNew();
      // The raw pointer is taken before the move, because `toets` is empty once the list owns the
      // test.
      TIngaveToets* raw = toets.get();
      groep->Toetsen()->Add(std::move(toets));
      raw->SetGroep(groep);
      raw->SetVak(vak);
      raw->SetCode(Format("T%d", c));
      raw->SetDatum(EncodeDate(2023, 9, 4) + c * 7);
      raw->SetTypeBeoordeling(type);
      raw->SetValueType(vtNumerical);
      // The maximum cycles over the columns: T0 is out of 10, T1 out of 15, T2 out of 20, then
      // again from 10.
      raw->SetMaximum(TFixed::FromInt(10 + c % 3 * 5));
      raw->SetGewenst(TFixed::FromInt(5));
      entered.push_back(raw);
    }
    for (int c = 0; c < 10; ++c) {
      std::string formule;
      // Eight terms with weights 1,2,3,1,2,3,1,2 over columns that start at c*3 and wrap at 30.
      // For c=9 the columns are T27, T28, T29, T0, T1, T2, T3 and T4.
      for (int k = 0; k < 8; ++k) formule += Format("%s(%d*'T%d')", k > 0 ? "+" : "", 1 + k % 3, (c * 3 + k) % 30);
      auto toets = std::make_unique<TBerekenToets>();
      toets->InitNew();
      TBerekenToets* raw = toets.get();
      groep->Toetsen()->Add(std::move(toets));
      raw->SetGroep(groep);
      raw->SetVak(vak);
      raw->SetCode(Format("B%d", c));
      raw->SetDatum(EncodeDate(2023, 12, 20) + c);
      raw->SetFormule(formule);
    }
    for (int p = 0; p < 30; ++p) {
      TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
      leerling->SetNaam(Format("Leerling%02d", p));
      leerling->SetVoornaam("Voornaam");
      leerling->AddToGroep(groep, 0);
      TLid* lid = groep->Leden()->FindByLeerling(leerling);
      lid->SetKlas("3A");
      lid->SetKlasNummer(p + 1);
      pupils.push_back(leerling);
      for (TIngaveToets* toets : entered) {
        // Codes T0..T9 have length 2 and T10..T29 have length 3. So pupils 5, 12, 19 and 26 have
        // no point in T0..T9, and pupils 4, 11, 18 and 25 have none in T10..T29.
        if ((p + toets->Code().size()) % 7 == 0) continue;
        TBasePunt* punt = notilo->Punten()->AddPunt(toets, true);
        punt->SetLeerling(leerling);
        groep->Punten()->Add(static_cast<TtiObject*>(punt));
        // Pupil 17 gets absence code Z in T0..T9 (17*31+2 = 529 = 23*23). Pupil 14 gets it in
        // T10..T29 (14*31+3 = 437). All other points hold p % 10.
        if ((p * 31 + toets->Code().size()) % 23 == 0)
          punt->SetAfwezigheidsCode("Z");
        else
          punt->GetValue()->SetAsFloat(TFixed::FromInt(p % 10));
        // Pupil 7's T3 point is neither skipped nor absent, so it starts at 7. T3 appears in the
        // formulas of B0, B1 and B9, so changing it reaches three calculated columns.
        if (p == 7 && toets == entered[3]) changed = punt;
      }
    }
    leden = std::make_unique<TBaseObjectList>(nullptr, true);
    toetsen = std::make_unique<TBaseToetsList>(nullptr, false);
  }
  // The display lists are freed first, while the gradebook whose members and tests they were
  // filled from still exists.
  ~TGroupFixture() {
    leden.reset();
    toetsen.reset();
    SetGNotilo(nullptr);
  }

  // What the points window does when it shows the group's subject.
  void FillLists() {
    FillDisplayLedenSorted(*groep->Leden(), *leden, lsNaam);
    // Without this Clear, every FillLists call in the build benchmark would append the subject's
    // 40 tests again.
    toetsen->Clear();
    toetsen->AddVakToetsen(groep, vak);
  }

  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  std::vector<TLeerling*> pupils;
  TBasePunt* changed = nullptr;
  std::unique_ptr<TBaseObjectList> leden;
  std::unique_ptr<TBaseToetsList> toetsen;
};

// The grid is shown and pending events are handled before it is returned, so its first show and
// layout fall outside any timing.
std::unique_ptr<TDrawGrid> MakeGrid() {
  auto grid = std::make_unique<TDrawGrid>();
  grid->SetFixedCols(3);
  grid->SetFixedRows(1);
  grid->SetDefaultRowHeight(28);
  // Large enough to show every cell of the group.
  grid->resize(2200, 1000);
  grid->show();
  QApplication::processEvents();
  return grid;
}

// Counts the paint events that reach the viewport and adds up the area of their regions. It
// returns false, so painting itself goes ahead unchanged.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget* viewport) { viewport->installEventFilter(this); }
  int Paints = 0;
  int64_t Pixels = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
      // The area is summed rectangle by rectangle in 64 bits, because the total grows over every
      // iteration of a run.
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) Pixels += int64_t(r.width()) * r.height();
    }
    return false;
  }
};

// Each timed iteration refills the lists, attaches a new mediator to the same grid, activates it
// and paints once.
void BM_BuildAndFirstPaint(benchmark::State& state) {
  TGroupFixture fixture;
  auto grid = MakeGrid();
  TPaintCounter counter(grid->viewport());
  for (auto _ : state) {
    fixture.FillLists();
    auto mediator = std::make_unique<TPuntenGridMediator>();
    mediator->SetGrid(grid.get());
    mediator->SetLeden(fixture.leden.get());
    mediator->SetToetsen(fixture.toetsen.get());
    mediator->SetActive(true);
    // repaint() paints at once, so the paint falls inside the timed part with no event loop.
    grid->viewport()->repaint();
    // The mediator is destroyed untimed, so each iteration starts with a grid that has no
    // mediator.
    state.PauseTiming();
    mediator.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = double(grid->ColCount() * grid->RowCount());
  state.SetLabel("30 pupils x 40 columns (10 calculated)");
}
BENCHMARK(BM_BuildAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OnePointChange(benchmark::State& state) {
  TGroupFixture fixture;
  auto grid = MakeGrid();
  fixture.FillLists();
  TPuntenGridMediator mediator;
  mediator.SetGrid(grid.get());
  mediator.SetLeden(fixture.leden.get());
  mediator.SetToetsen(fixture.toetsen.get());
  mediator.SetActive(true);
  grid->viewport()->repaint();
  QApplication::processEvents();
  // The counter is installed only after the first paint has been drained, so it sees only the
  // paints that the changes cause.
  TPaintCounter counter(grid->viewport());
  int value = 0;
  for (auto _ : state) {
    // Consecutive values always differ (1, 2, … 9, 0), so every iteration is a real change.
    value = (value + 1) % 10;
    fixture.changed->GetValue()->SetAsFloat(TFixed::FromInt(value));
    // The repaint of the cells the change touched.
    QApplication::processEvents();
  }
  // kAvgIterations divides the totals by the iteration count, giving paints and pixels per changed
  // point.
  state.counters["paints"] = benchmark::Counter(counter.Paints, benchmark::Counter::kAvgIterations);
  state.counters["pixels"] = benchmark::Counter(double(counter.Pixels), benchmark::Counter::kAvgIterations);
  state.SetLabel("one entered point used by calculated columns");
}
BENCHMARK(BM_OnePointChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace notilo
