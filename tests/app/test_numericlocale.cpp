// Numbers in files never follow the desktop's locale: after the start step
// that follows the application object, the C library prints and reads
// numbers the C way on a Dutch, an American or a plain desktop, and the
// spreadsheet export writes the same numbers in every format.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/appstartup.h"
#include "base/datetime.h"
#include "core/mdlnotilo.h"
#include "tests/sheet/readback_fixture.h"
#include "ui/print/mdlspreadsheet.h"

namespace notilo {
namespace {

using testing::CellsOf;
using testing::kFormats;
using testing::Number;
using testing::ReadBack;
using testing::Text;
using testing::TReadCells;
using testing::TScratchFolder;

class NumericLocaleTest : public ::testing::Test {
protected:
  void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
    if (!locales_.empty()) {
      unsetenv("LOCPATH");
      std::filesystem::remove_all(locales_);
    }
  }

  // Switches the whole C library to the locale, as Qt's application object
  // does with the desktop's. A locale the system lacks is compiled into a
  // private folder from the system's locale sources; false without them.
  bool SwitchTo(const std::string& name) {
    if (std::setlocale(LC_ALL, name.c_str()) != nullptr) return true;
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    if (locales_.empty()) {
      locales_ = std::filesystem::temp_directory_path() / ("notilo-locales-" + std::to_string(getpid()));
      std::filesystem::create_directories(locales_);
    }
    const std::string command = "localedef -c -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " '" +
                                (locales_ / name).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(locales_ / name)) return false;
    // Once set, the C library looks for every locale there.
    setenv("LOCPATH", locales_.c_str(), 1);
    return std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }

  std::string saved_;
  std::filesystem::path locales_;
};

// One pupil with 10,25 of 12,5 and 7,5 of 20.
class TNumbersGradebook {
public:
  TNumbersGradebook() : toetsen_(std::make_unique<TBaseToetsList>(nullptr, false)) {
    SetGNotilo(std::make_unique<TNotilo>());
    TNotilo* notilo = GNotilo();
    groep = notilo->Groepen()->AddGroep(false);
    groep->OID().SetAsInt64(11);
    groep->SetOmschrijving("3A wiskunde");
    vak = groep->Vakken()->AddVak(false);
    vak->SetNaam("Wiskunde");
    vak->SetGroep(groep);
    TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
    leerling->OID().SetAsInt64(12);
    leerling->SetNaam("Aerts");
    leerling->AddToGroep(groep, 0);
    Add("T1", 12.5, EncodeDate(2026, 10, 1), leerling, 10.25);
    Add("T2", 20, EncodeDate(2026, 10, 2), leerling, 7.5);
  }
  ~TNumbersGradebook() { SetGNotilo(nullptr); }

  void Export(int format, const std::string& fileName) const {
    TExportPuntenBlad blad;
    // Code, Maximum and Naam.
    blad.SetOptions(1 | 4 | 64);
    blad.SetFormat(format);
    blad.SetFileName(fileName);
    blad.SetToetsen(toetsen_.get());
    blad.SetGroep(groep);
    blad.SetVak(vak);
    blad.Execute();
  }

  TGroep* groep = nullptr;
  TVak* vak = nullptr;

private:
  void Add(const std::string& code, double maximum, TDateTime datum, TLeerling* leerling, double value) {
    auto owned = std::make_unique<TIngaveToets>();
    TIngaveToets* toets = owned.get();
    toets->OID().SetAsInt64(20 + toetsen_->Count());
    groep->Toetsen()->Add(std::move(owned));
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetCode(code);
    toets->SetDatum(datum);
    toets->SetValueType(vtNumerical);
    toets->SetMaximum(TFixed::FromDouble(maximum));
    toetsen_->Add(static_cast<TtiObject*>(toets));
    TBasePunt* punt = GNotilo()->Punten()->AddPunt(toets, false);
    punt->SetLeerling(leerling);
    groep->Punten()->Add(static_cast<TtiObject*>(punt));
    punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  }

  std::unique_ptr<TBaseToetsList> toetsen_;
};

TEST_F(NumericLocaleTest, EveryExportHoldsTheSameNumbersOnEveryDesktop) {
  const TReadCells expected = {
      {{0, 1}, Text("T1")},    {{0, 2}, Text("T2")},  {{1, 0}, Text("Naam")}, {{1, 1}, Number(12.5)},
      {{1, 2}, Number(20)},    {{2, 0}, Text("Aerts")}, {{2, 1}, Number(10.25)}, {{2, 2}, Number(7.5)},
  };
  TNumbersGradebook book;
  for (const char* locale : {"C", "nl_BE.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!SwitchTo(locale)) GTEST_SKIP() << locale << " is not installed and cannot be compiled here";
    char printed[32];
    // As Qt leaves it: a Dutch desktop prints decimal commas, which every reader refuses.
    std::snprintf(printed, sizeof printed, "%.16G", 12.5);
    EXPECT_STREQ(printed, std::string(locale) == "nl_BE.UTF-8" ? "12,5" : "12.5");
    UseCNumericLocale();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Everything else stays the desktop's.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), locale);
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), locale);
    std::snprintf(printed, sizeof printed, "%.16G %.2f", 12.5, 0.25);
    EXPECT_STREQ(printed, "12.5 0.25");
    EXPECT_EQ(std::strtod("12.5", nullptr), 12.5);
    TScratchFolder folder;
    for (size_t i = 0; i < kFormats.size(); ++i) {
      SCOPED_TRACE(kFormats[i].Name);
      const std::string file = (folder.Path() / (std::string("punten") + kFormats[i].Extension)).string();
      book.Export(static_cast<int>(i) + 1, file);
      EXPECT_EQ(CellsOf(ReadBack(kFormats[i], file)), expected);
    }
  }
}

}  // namespace
}  // namespace notilo
