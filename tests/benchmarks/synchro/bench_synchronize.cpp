// The synchronisation dialog's pupils page on a generated school of 40 classes
// of 25 pupils: a new gradebook whose 40 groups were made by the dialog's
// groups page, then, timed, the pupils and memberships fetched from the
// administration, analysed and shown in the dialog's trees. Reports the
// requests of one run, in all and by resource.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/benchmarks/common/qt_bench_main.h"
#include "tests/integration/schoolserver_fixture.h"
#include "ui/common/prompts.h"
#include "ui/synchro/frmsynchronize.h"

namespace notilo {
namespace {

constexpr int kClasses = 40;
constexpr int kPupils = 25;

// No teacher at the keyboard: a question is answered No, a message OK, and
// every text is kept so that an unexpected one fails the run.
class TBenchPrompts : public TPrompts {
public:
  TModalResult Ask(TPromptRequest& request) override {
    Texts.push_back(request.Text);
    for (const TPromptButton& button : request.Buttons)
      if (button.Result == mrNo) return mrNo;
    return mrOK;
  }
  std::vector<std::string> Texts;
};

testing::TStandInOptions Options() {
  testing::TStandInOptions options;
  options.Seed = false;
  options.Generate = "classes=" + std::to_string(kClasses) + ",pupils=" + std::to_string(kPupils) +
                     ",periods=0,subjects=0";
  return options;
}

// The machine's load over the last minute: other work on it slows the figures.
double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// The offscreen platform's note on every shown window says nothing about the figures.
QtMessageHandler previousHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("propagateSizeHints")) return;
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

// The stand-in and a new gradebook with its 40
// groups made from the administration, once per run.
struct TRun {
  TRun() {
    previousHandler = qInstallMessageHandler(QuietHandler);
    RegisterRESTVisitors();
    SetGEnvironment(testing::StandInEnvironment(standIn, dir.path().toStdString()));
    auto scripted = std::make_unique<TBenchPrompts>();
    prompts = scripted.get();
    SetPrompts(std::move(scripted));
    GRemoteMode = true;
    GWebSiteComm.reset();
    SetRESTConnection(nullptr);

    TOvixWebClient client;
    client.SetURL(standIn.WebSite());
    client.TimeoutMs = 10000;
    if (!client.Authenticate("docent", "geheim")) throw std::runtime_error("The stand-in refused the teacher");
    // The service keeps a person record of every pupil of the administration.
    for (const TJSON& row : client.RESTGetList("Leerling", "", "Limit=0"))
      client.RESTPost("notilopersoon", TJSON{{"LeerlingID", row["ID"]}, {"Naam", row["Naam"]},
                                             {"Voornaam", row["Voornaam"]}, {"Geslacht", "M"}});
    schooljaar = SchooljaarOf(Now());
    notiloID = client.RESTPost("notilo", TJSON{{"Naam", "Synchronisatie"}, {"Schooljaar", schooljaar},
                                               {"LeerlingSort", 0}, {"Rowheight", 20}})
                   .at("ID")
                   .get<int>();

    Open();
    {
      // The groups page as the teacher runs it: every proposed group made, no pupils yet.
      TSynchronizeForm form;
      form.FormShow();
      form.ASynchronizeExecute();
      if (!form.GroepenExecuted() || form.CreateGroepen()->ErrorCount() != 0)
        throw std::runtime_error("The groups page did not make the groups");
    }
    if (GNotilo()->Groepen()->Count() != kClasses)
      throw std::runtime_error("The gradebook has " + std::to_string(GNotilo()->Groepen()->Count()) + " groups");
    prompts->Texts.clear();
  }

  ~TRun() {
    SetGNotilo(nullptr);
    GWebSiteComm.reset();
    SetPrompts(CreateQtPrompts());
  }

  // The gradebook as the server holds it: groups and sources, no members.
  void Open() {
    OpenNotiloByID("", "", "", "", notiloID);
    GNotilo()->SetName("Synchronisatie");
    GNotilo()->SetSchooljaar(schooljaar);
  }

  QTemporaryDir dir;
  testing::TStandIn standIn{Options()};
  TBenchPrompts* prompts = nullptr;
  int schooljaar = 0;
  int notiloID = 0;
};

// Freed while the application of the benchmarks' main still exists: Qt's own
// clean-up at exit comes first.
std::unique_ptr<TRun> gRun;

TRun& Run() {
  if (!gRun) {
    gRun = std::make_unique<TRun>();
    bench::AtQtBenchmarkEnd([] { gRun.reset(); });
  }
  return *gRun;
}

// "GET notilopersoon?" with the query's first key, so that a lookup per pupil
// shows as one kind with its own count.
std::string RequestKind(const nlohmann::json& request) {
  std::string what = request["path"].get<std::string>();
  if (const size_t rest = what.find("/REST/"); rest != std::string::npos) {
    what = what.substr(rest + 6);
    what = what.substr(0, what.find('/'));
  } else if (const size_t root = what.find("server.fcgi/"); root != std::string::npos) {
    what = what.substr(root + 12);
  }
  const std::string query = request["query"].get<std::string>();
  const std::string key = query.substr(0, query.find('='));
  return request["method"].get<std::string>() + " " + what + (key.empty() ? "" : "?" + key);
}

int CountNodes(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex()) {
  int count = 0;
  for (int i = 0; i < model->rowCount(parent); ++i) count += 1 + CountNodes(model, model->index(i, 0, parent));
  return count;
}

void BM_PupilsPageOfNewGradebook(benchmark::State& state) {
  TRun& run = Run();
  std::map<std::string, int> kinds;
  int requests = 0;
  int pupilActions = 0;
  int treeNodes = 0;
  int groepen = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Opened afresh: the analysis adds the pupils it looked up to the gradebook.
    run.Open();
    run.standIn.ClearRequests();
    auto form = std::make_unique<TSynchronizeForm>();
    form->SetLeerlingenOnly(true);
    state.ResumeTiming();

    try {
      form->show();
      form->FormShow();
      QApplication::processEvents();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }

    state.PauseTiming();
    if (!form->LeerlingenLoaded() || !run.prompts->Texts.empty()) {
      state.SkipWithError(run.prompts->Texts.empty() ? "the pupils page was not loaded"
                                                     : run.prompts->Texts.front().c_str());
      break;
    }
    const nlohmann::json log = run.standIn.Requests();
    requests = static_cast<int>(log.size());
    kinds.clear();
    for (const auto& request : log) ++kinds[RequestKind(request)];
    pupilActions = 0;
    TBaseObjectList* groepActies = form->UpdateLeerlingen()->Actions();
    groepen = groepActies->Count();
    for (int i = 0; i < groepActies->Count(); ++i)
      if (auto* groep = dynamic_cast<TUpdateGroepAction*>(groepActies->Items(i)))
        pupilActions += groep->LeerlingActies()->Count();
    treeNodes = CountNodes(form->TVBronLeerlingen()->model()) + CountNodes(form->TVLeerlingActies()->model());
    form.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = requests;
  state.counters["groups"] = groepen;
  state.counters["pupil actions"] = pupilActions;
  state.counters["tree nodes"] = treeNodes;
  for (const auto& [kind, count] : kinds) state.counters[kind] = count;
  state.counters["loadavg"] = LoadAverage();
}

BENCHMARK(BM_PupilsPageOfNewGradebook)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
