// The points window opened cold on a group of 400 pupils with three subjects of
// 60 columns (15 calculated), read from the stand-in on loopback: from showing
// the window until the first subject is painted. Reports the server reads and
// the process's peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo {
namespace {

testing::TStandInOptions Options() {
  testing::TStandInOptions options;
  options.Seed = false;
  options.Generate = "classes=1,pupils=1,periods=0,subjects=0,notilo=1x400x60x3x15";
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
    RegisterRESTVisitors();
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

void BM_FirstSubjectShownCold(benchmark::State& state) {
  TSetup setup;
  double requests = 0;
  int columns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenNotiloByID("notilo", "", "", "", setup.notiloID);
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
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["reads"] = requests;
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetLabel("400 pupils, 3 subjects x 60 columns (15 calculated)");
}
BENCHMARK(BM_FirstSubjectShownCold)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
