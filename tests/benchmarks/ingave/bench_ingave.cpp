// Opening the points-entry dialog on a column of 30 pupils, painting it once
// and closing it with OK. The save group is one that sends nothing, so the
// figure is the dialog's own cost, not the server's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "base/datetime.h"
#include "base/format.h"
#include "base/regional.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "tests/benchmarks/common/qt_bench_main.h"
#include "ui/punten/frmingavepunten.h"

namespace notilo {
namespace {

// Accepts nothing: every point is clean, as after loading.
class TNoSave : public TtiVisitor {
public:
  const char* ClassName() const override { return "TNoSave"; }
  bool AcceptVisitor() override { return false; }
};

// Counts the paint events of the grid's cells.
class TPaintCounter : public QObject {
public:
  int Painted = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Painted;
    return false;
  }
};

struct TBench {
  TBench() {
    setenv("XDG_CONFIG_HOME", config.path().toStdString().c_str(), 1);
    RegionalSettings().DecimalSeparator = ',';
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    GTIOPFManager().VisitorManager().RegisterVisitor<TNoSave>("SavePunt");
    GRemoteMode = true;

    SetGNotilo(std::make_unique<TNotilo>());
    TNotilo* notilo = GNotilo();
    notilo->SetName("Benchmark");
    for (const char* code : {"Z", "A", "GW"}) notilo->Configuratie()->AfwezigCodes()->AddAfwezigCode(false)->SetCode(code);
    TGroep* groep = notilo->Groepen()->AddGroep(false);
    TVak* vak = groep->Vakken()->AddVak(false);
    vak->SetGroep(groep);
    auto owned = std::make_unique<TIngaveToets>();
    toets = owned.get();
    groep->Toetsen()->Add(std::move(owned));
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetCode("T1");
    toets->SetOmschrijving("Breuken");
    toets->SetValueType(vtNumerical);
    toets->SetMaximum(TFixed::FromInt(20));
    toets->SetDatum(EncodeDate(2024, 3, 15));
    for (int i = 0; i < 30; ++i) {
      TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
      leerling->OID().SetAsInt64(1000 + i);
      leerling->SetNaam(Format("Leerling%02d", i));
      leerling->SetVoornaam("Test");
      leerling->AddToGroep(groep, EncodeDate(2023, 9, 1));
      TLid* lid = leerling->Leden()->FindByGroep(groep);
      lid->SetKlas("3A");
      lid->SetKlasNummer(i + 1);
      TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
      punt->SetLeerling(leerling);
      groep->Punten()->Add(static_cast<TtiObject*>(punt));
      if (i % 10 == 9)
        punt->SetAfwezigheidsCode("Z");
      else
        punt->GetValue()->SetAsFloat(TFixed::FromRaw(50000 + i * 4000));
      if (i % 4 == 0) punt->SetCommentaar("Goed gewerkt");
      punt->SetObjectState(posClean);
    }
  }

  QTemporaryDir config;
  TIngaveToets* toets = nullptr;
};

// Freed while the application of the benchmarks' main still exists: Qt's own
// clean-up at exit comes first.
std::unique_ptr<TBench> gBench;

TBench& Bench() {
  if (!gBench) {
    gBench = std::make_unique<TBench>();
    bench::AtQtBenchmarkEnd([] { gBench.reset(); });
  }
  return *gBench;
}

// Opened, shown and painted, closed with OK.
int OpenAndOK(TIngaveToets* toets) {
  TIngavePuntenForm form;
  TPaintCounter counter;
  form.GPunten()->viewport()->installEventFilter(&counter);
  form.SetToets(toets);
  form.show();
  QCoreApplication::processEvents();
  form.ButOK()->click();
  QCoreApplication::processEvents();
  return counter.Painted;
}

void BM_IngavePuntenOpenAndOK(benchmark::State& state) {
  TBench& bench = Bench();
  if (OpenAndOK(bench.toets) == 0) throw std::runtime_error("The grid was not painted");
  for (auto _ : state) benchmark::DoNotOptimize(OpenAndOK(bench.toets));
}
BENCHMARK(BM_IngavePuntenOpenAndOK)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace notilo
