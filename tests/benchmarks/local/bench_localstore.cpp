// The local store on a gradebook of 12 groups of 40 pupils with 100 columns
// each (48,000 points): opening the file and loading every group, and saving
// 1,000 changed points in one transaction.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "tests/local/local_class.h"

namespace notilo {
namespace {

// 12 x 40 x 100 = 48,000 points, one for each pupil and column.
constexpr int kGroepen = 12;
constexpr int kLeerlingen = 40;
constexpr int kToetsen = 100;

// Releases the global gradebook, closes the local file and empties the default layer's connection
// pools, if a default layer exists. The next open then starts with nothing held over.
void Close() {
  SetGNotilo(nullptr);
  CloseLocalNotilo();
  if (TtiPersistenceLayer* layer = GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer())
    layer->DBConnectionPools().Clear();
}

// Reads each group's subjects, members, columns and points; opening the file alone leaves these
// lists unread.
void LoadAll(TNotilo& notilo) {
  for (TtiObject* g : *notilo.Groepen()) {
    auto* groep = static_cast<TGroep*>(g);
    groep->Vakken()->Read();
    groep->Leden()->Read();
    groep->Toetsen()->Read();
    groep->Punten()->Read();
  }
}

// A folder of the run's own, removed when the program ends.
struct TBenchFolder {
  // The process id in the name keeps runs that happen at the same time apart.
  TBenchFolder() : path(std::filesystem::temp_directory_path() / ("notilo-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~TBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// The file is made once per run of the benchmark program.
const std::string& GradebookFile() {
  // Static locals: the folder lasts until the program ends, and the file is built only on the
  // first call, so every benchmark reuses one 48,000-point file.
  static const TBenchFolder folder;
  static const std::string file = [] {
    GRemoteMode = false;
    GTIOPFManager().SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
    RegisterLocalVisitors();
    const std::string path = (folder.path / "groot.ovn").string();
    // The second argument is true while building and false where the benchmarks reopen the
    // finished file.
    OpenLocalNotilo(path, true);
    TNotilo& notilo = *GNotilo();
    for (int g = 0; g < kGroepen; ++g) {
      TGroep* groep = notilo.Groepen()->AddGroep(true);
      groep->SetOmschrijving("Groep " + std::to_string(g));
      TVak* vak = groep->Vakken()->AddVak(true);
      vak->SetGroep(groep);
      vak->SetCode(Format("V%d", g));
      std::vector<TLeerling*> leerlingen;
      for (int l = 0; l < kLeerlingen; ++l) {
        TLeerling* leerling = notilo.Leerlingen()->AddLeerling(true);
        leerling->SetNaam("Leerling " + std::to_string(g) + "-" + std::to_string(l));
        leerling->AddToGroep(groep, 0);
        leerlingen.push_back(leerling);
      }
      for (int t = 0; t < kToetsen; ++t) {
        auto owned = std::make_unique<TIngaveToets>();
        TIngaveToets* toets = owned.get();
        groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
        toets->InitNew();
        toets->SetGroep(groep);
        toets->SetVak(vak);
        toets->SetCode(Format("T%d", t));
        toets->SetValueType(vtNumerical);
        toets->SetMaximum(TFixed::FromInt(20));
        for (TLeerling* leerling : leerlingen) {
          TBasePunt* punt = notilo.Punten()->AddPunt(toets, true);
          punt->SetLeerling(leerling);
          // (t + g) % 21 keeps every value within 0..20, the column maximum.
          punt->GetValue()->SetAsFloat(TFixed::FromInt((t + g) % 21));
        }
      }
    }
    // One SaveNotilo writes the whole built gradebook. Close then leaves nothing open, so each
    // benchmark opens the file itself.
    GTIOPFManager().VisitorExecute("SaveNotilo", &notilo);
    Close();
    return path;
  }();
  return file;
}

void BM_OpenAndLoad48000Points(benchmark::State& state) {
  const std::string& file = GradebookFile();
  size_t punten = 0;
  for (auto _ : state) {
    OpenLocalNotilo(file, false);
    LoadAll(*GNotilo());
    punten = static_cast<size_t>(GNotilo()->Punten()->Count());
    // Closing stays out of the timed part; the counter reports the count from the last iteration.
    state.PauseTiming();
    Close();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(punten);
}
BENCHMARK(BM_OpenAndLoad48000Points)->Unit(benchmark::kMillisecond);

void BM_Save1000ChangedPoints(benchmark::State& state) {
  const std::string& file = GradebookFile();
  OpenLocalNotilo(file, false);
  TNotilo& notilo = *GNotilo();
  LoadAll(notilo);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (int i = 0; i < 1000; ++i) {
      // Every 48th point: i = 999 reaches 47,952, so the 1,000 changes spread over all 48,000
      // points.
      auto* punt = static_cast<TBasePunt*>(notilo.Punten()->Items(i * 48));
      // round % 21 gives a different value in each of 21 successive rounds, so each save writes
      // changed data.
      punt->GetValue()->SetAsFloat(TFixed::FromInt(round % 21));
      punt->MarkDirty();
    }
    state.ResumeTiming();
    // Timed: one SavePunt run over the whole gradebook after the 1,000 marks.
    GTIOPFManager().VisitorExecute("SavePunt", &notilo);
  }
  Close();
}
BENCHMARK(BM_Save1000ChangedPoints)->Unit(benchmark::kMillisecond);

// The points entry's OK on a column of 2,000 pupils, as the program runs it:
// one save per point, all in the action's one transaction, committed (synced
// to disk, synchronous=FULL) and the journal emptied when the action is over.
void BM_Save2000PointEntryInOneTransaction(benchmark::State& state) {
  // A folder of its own, made once. The file in it is deleted and recreated each time the library
  // calls this function.
  static const TBenchFolder folder;
  const std::string file = (folder.path / "klas.ovn").string();
  GRemoteMode = false;
  GTIOPFManager().SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
  RegisterLocalVisitors();
  std::filesystem::remove(file);
  OpenLocalNotilo(file, true);
  TNotilo& notilo = *GNotilo();
  TIngaveToets* toets = AddClassWithOneTest(notilo, 2000, "V", "T");
  std::vector<TBasePunt*> punten;
  // One point per pupil the gradebook holds, all in the single column `toets`.
  for (TtiObject* item : *notilo.Leerlingen()) {
    TBasePunt* punt = notilo.Punten()->AddPunt(toets, true);
    punt->SetLeerling(static_cast<TLeerling*>(item));
    punten.push_back(punt);
  }
  GTIOPFManager().VisitorExecute("SaveNotilo", &notilo);
  // Switched on only for this benchmark and off again before Close, so the other benchmarks keep
  // their usual commits.
  SetLocalCommitsAtIdle(true);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (TBasePunt* punt : punten) {
      punt->GetValue()->SetAsFloat(TFixed::FromInt(round % 21));
      punt->MarkDirty();
    }
    state.ResumeTiming();
    // Timed: 2,000 separate saves plus the one commit.
    for (TBasePunt* punt : punten) punt->Save();
    CommitLocalAction();
  }
  SetLocalCommitsAtIdle(false);
  Close();
}
BENCHMARK(BM_Save2000PointEntryInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
