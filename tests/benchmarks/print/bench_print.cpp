// Preparing and writing to PDF the landscape report of a group of 30 pupils
// and 40 tests: three previews of 15, 15 and 10 columns, as the print command
// makes them, each written to a PDF file instead of being shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/datetime.h"
#include "base/fixedpoint.h"
#include "base/format.h"
#include "base/regional.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "report/rptpreview.h"
#include "report/rptrender.h"
#include "ui/print/dmprint.h"
#include "ui/print/frmafdruk.h"

namespace {

using namespace notilo;

// A group of 30 pupils with 40 numeric tests, every pupil with a point in each.
TPrintToetsList& MakeGradebook() {
  // Replaces the global gradebook on each call. The returned list is a function-static that is
  // cleared first, so a repeated call holds no earlier columns.
  SetGNotilo(std::make_unique<TNotilo>());
  TNotilo* notilo = GNotilo();
  TGroep* groep = notilo->Groepen()->AddGroep(false);
  groep->SetOmschrijving("4B Wetenschappen");
  TVak* vak = groep->Vakken()->AddVak(false);
  vak->SetNaam("Fysica");
  vak->SetGroep(groep);
  // One counter numbers everything in turn: pupils get 1..30, column 1 gets 31 and its points
  // 32..61, and column 2 gets 62.
  int id = 1;
  for (int p = 0; p < 30; ++p) {
    TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
    leerling->OID().SetAsInt64(id++);
    leerling->SetNaam("Achternaam" + std::to_string(p));
    leerling->SetVoornaam("Voornaam");
    leerling->AddToGroep(groep, 0);
    TLid* lid = leerling->Leden()->FindByGroep(groep);
    lid->SetKlas("4B");
    lid->SetKlasNummer(p + 1);
  }
  static TPrintToetsList toetsen;
  toetsen.Clear();
  for (int t = 0; t < 40; ++t) {
    auto owned = std::make_unique<TIngaveToets>();
    TIngaveToets* toets = owned.get();
    toets->OID().SetAsInt64(id++);
    groep->Toetsen()->Add(std::move(owned));
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetCode(Format("T%d", t + 1));
    toets->SetOmschrijving("Toets over hoofdstuk " + std::to_string(t + 1));
    toets->SetValueType(vtNumerical);
    toets->SetMaximum(TFixed::FromInt(20));
    toets->SetDatum(EncodeDate(2024, 1, 8) + t * 3);
    toetsen.Add(static_cast<TtiObject*>(toets));
    // Points follow the group's members, so each of the 30 pupils gets one per column: 40 x 30 =
    // 1,200 points.
    for (TtiObject* item : *groep->Leden()) {
      TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
      punt->OID().SetAsInt64(id++);
      punt->SetLeerling(static_cast<TLid*>(item)->Leerling());
      groep->Punten()->Add(static_cast<TtiObject*>(punt));
      // id has already moved past the point's own OID. The first point takes OID 32 and value (33
      // * 7919) % 200000 = 61327 raw, so values spread below 200000 raw.
      punt->GetValue()->SetAsFloat(TFixed::FromRaw((id * 7919) % 200000));
    }
  }
  return toetsen;
}

void BM_PrintToetsenLandscapeToPdf(benchmark::State& state) {
  // Window positions go to a configuration folder of the benchmark's own.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "notilo-bench-print-config";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  RegionalSettings().DecimalSeparator = ',';
  SetGEnvironment(std::make_unique<TEnvironment>(false));
  // The forms folder comes from a build-time macro.
  GEnvironment()->SetFormsDir(NOTILO_FORMS_DIR);
  TPrintToetsList& toetsen = MakeGradebook();
  const std::string path = (std::filesystem::temp_directory_path() / "notilo-bench-print.pdf").string();
  int previews = 0;
  // The hook replaces showing the print window. It writes the window's report to one PDF path,
  // which each preview overwrites, and counts the previews. The dynamic_cast to a reference throws
  // std::bad_cast if the window is not a TAfdrukForm.
  SetShowPrintWindow([&](QWidget& window) {
    auto& form = dynamic_cast<TAfdrukForm&>(window);
    ExportReportPdf(*form.Preview()->Report(), path);
    ++previews;
  });
  for (auto _ : state) {
    TNotiloPrintDataModule module;
    // Each iteration builds a fresh print module and prints the 40 columns once.
    module.PrintToetsen(toetsen, true, 2);
  }
  // With 10 iterations, 30 previews are expected; any other count marks the run as failed.
  if (previews != 3 * static_cast<int>(state.iterations())) state.SkipWithError("not three previews per print");
  // Clears the hook, the list and the globals, and removes the PDF and configuration folder, so
  // later benchmarks in the same program find none of them.
  SetShowPrintWindow({});
  toetsen.Clear();
  SetGNotilo(nullptr);
  SetGEnvironment(nullptr);
  std::filesystem::remove(path);
  std::filesystem::remove_all(config);
}

BENCHMARK(BM_PrintToetsenLandscapeToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
