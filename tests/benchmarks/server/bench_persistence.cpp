// A generated gradebook of 40 groups x 30 pupils x 40 tests (48,000 points) on
// the stand-in: open it and load every group, then save 1,000 changed points.
// Reports the time and the number of requests of each.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/config.h"
#include "core/mdlnotilo_toets.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

constexpr int kGroups = 40;
constexpr int kPupils = 30;
constexpr int kTests = 40;
constexpr int kChangedPoints = 1000;

testing::TStandInOptions Options() {
  testing::TStandInOptions options;
  options.Seed = false;
  options.Generate = "classes=1,pupils=1,periods=0,subjects=0,notilo=" + std::to_string(kGroups) + "x" + std::to_string(kPupils) + "x" + std::to_string(kTests);
  return options;
}

struct TSetup {
  testing::TTempDir config;
  testing::TStandIn standIn{Options()};
  TWebSiteComm comm;
  TWebSiteRESTConnection connection{comm};
  int notiloID = 0;

  TSetup() {
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    auto env = std::make_unique<TEnvironment>(false);
    env->SetSyncWebSite(standIn.WebSite());
    env->SetSyncUser("docent");
    env->SetSyncPassword("geheim");
    env->SetSyncLoginType(ltUser);
    SetGEnvironment(std::move(env));
    static bool registered = false;
    if (!registered) RegisterRESTVisitors();
    registered = true;
    GRemoteMode = true;
    SetRESTConnection(&connection);
    if (comm.Connect(*GEnvironment()) != kConnectOK) throw std::runtime_error("logon refused");
    TAvailableNotiloList list;
    list.Read();
    notiloID = list.GetItems(0)->GetID();
  }
  ~TSetup() {
    SetRESTConnection(nullptr);
    SetGNotilo(nullptr);
    SetGEnvironment(nullptr);
  }
  double Requests() { return standIn.Stats()["requests"].get<double>(); }
};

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
  TSetup setup;
  double requests = 0;
  for (auto _ : state) {
    const double before = setup.Requests();
    OpenNotiloByID("notilo", "", "", "", setup.notiloID);
    LoadAllGroups();
    requests = setup.Requests() - before;
  }
  state.counters["requests"] = requests;
  state.counters["points"] = GNotilo()->Punten()->Count();
}

void BM_SaveChangedPoints(benchmark::State& state) {
  TSetup setup;
  OpenNotiloByID("notilo", "", "", "", setup.notiloID);
  LoadAllGroups();
  double requests = 0;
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
    SaveNotiloData();
    requests = setup.Requests() - before;
  }
  state.counters["requests"] = requests;
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kChangedPoints, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OpenAndLoadEveryGroup)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChangedPoints)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
