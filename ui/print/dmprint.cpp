/*
 * Turns a print command into reports: a TNotiloPrintDataModule builds print rows for one test, a
 * list of tests or a group, binds them and a header object to the report's "Main" and "HEADER"
 * data sources, loads the matching .lrf template and either prepares it into a preview window or
 * opens the designer on it. Each command runs in the same order: a Build...Data method, then
 * PrintReport or DesignReport, with a TDataScope freeing rows and datasets when the command or
 * batch ends. The engine calls back at each page start, and the count is passed to later reports
 * of the command as PageOffset. File-wide state holds the window-showing routine and registers the
 * IsNumerical report function.
 */
#include "ui/print/dmprint.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPageLayout>
#include <QPrinter>

#include <algorithm>

#include "base/appdirs.h"
#include "base/datetime.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/regional.h"
#include "base/safefile.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "core/status.h"
#include "opf/log.h"
#include "report/rptdesigner.h"
#include "report/rptexpr.h"
#include "report/rptpreview.h"
#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/prompts.h"
#include "ui/print/frmafdruk.h"

namespace notilo {

namespace {

// Tests per batch in PrintToetsen: portrait takes 9 columns, landscape exactly as many as
// BuildToetsenData accepts, so a landscape batch always passes its check.
constexpr int kBatchPortrait = 9;
constexpr int kBatchLandscape = kPrintKolommen;

// Function-local static, so the routine exists on first use whatever the order in which file-level
// objects are initialised; an empty routine means ShowModal is used.
TShowPrintWindow& ShowPrintWindowRoutine() {
  static TShowPrintWindow routine;
  return routine;
}

// Ends a modal loop when the watched window is hidden (closed).
class THideWatcher : public QObject {
public:
  explicit THideWatcher(QEventLoop& loop) : loop_(loop) {}

protected:
  // Passes every event on unchanged; only a Hide of the watched window quits the loop, which is
  // how ShowModal's loop.exec returns.
  bool eventFilter(QObject* watched, QEvent* event) override {
    Guard([&] {
      if (event->type() == QEvent::Hide) loop_.quit();
    });
    return QObject::eventFilter(watched, event);
  }

private:
  QEventLoop& loop_;
};

// Blocks until the window is closed. A QDialog runs its own modal loop; any other window is made
// application modal and waited on with a local loop that THideWatcher quits when the window hides.
// The filter is removed before the watcher, a local, goes out of scope.
void ShowModal(QWidget& window) {
  if (auto* dialog = qobject_cast<QDialog*>(&window)) {
    dialog->exec();
    return;
  }
  window.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  THideWatcher watcher(loop);
  window.installEventFilter(&watcher);
  window.show();
  loop.exec();
  window.removeEventFilter(&watcher);
}

// Frees the report data when the scope ends, also on failure.
class TDataScope {
public:
  explicit TDataScope(TNotiloPrintDataModule& module) : module_(module) {}
  // FreeData runs from the destructor, so an exception while building or printing still unbinds
  // and frees the data.
  ~TDataScope() { module_.FreeData(); }
  TDataScope(const TDataScope&) = delete;
  TDataScope& operator=(const TDataScope&) = delete;

private:
  TNotiloPrintDataModule& module_;
};

// A membership whose end date has passed: the pupil has left the group.
bool HasLeft(const TLid& lid) { return lid.Tot() != 0 && lid.Tot() < Now(); }

// "uit groep op" and the end date for a pupil who has left the group; empty otherwise.
std::string UitGroepText(const TLid* lid) {
  // A membership whose Tot() is a past date gives "uit groep op " followed by that date as
  // DatumToStr writes it; a null lid, a Tot() of 0 or a date not yet reached gives empty text.
  return lid != nullptr && HasLeft(*lid) ? "uit groep op " + DatumToStr(lid->Tot()) : std::string();
}

// A member of the printed group list: the member view and "UitGroep".
class TDisplayPrintLid : public TDisplayLid {
  NOTILO_TI_CLASS_PROPS(TDisplayPrintLid, TDisplayLid)

public:
  using TDisplayLid::TDisplayLid;
  std::string GetUitGroep() const { return UitGroepText(Lid()); }
};

// Built once on first call; adds the read-only text property "UitGroep", read through GetUitGroep,
// which the group template can show per row.
const TtiPropertyTable& TDisplayPrintLid::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplayPrintLid>().Text("UitGroep", &TDisplayPrintLid::GetUitGroep);
  return table;
}

// A row of the single-test print: the print row and "UitGroep", so a pupil
// who left is marked there as on the other prints.
class TDisplayPrintToetsPunt : public TDisplayPrintPunt {
  NOTILO_TI_CLASS_PROPS(TDisplayPrintToetsPunt, TDisplayPrintPunt)

public:
  using TDisplayPrintPunt::TDisplayPrintPunt;
  std::string GetUitGroep() const { return UitGroepText(Lid()); }
};

// The same "UitGroep" property for the single-test rows, built once on first call.
const TtiPropertyTable& TDisplayPrintToetsPunt::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplayPrintToetsPunt>().Text("UitGroep", &TDisplayPrintToetsPunt::GetUitGroep);
  return table;
}

// "Resultaten", the group and the tests' codes: each report, each batch its own name.
std::string ResultatenName(const TGroep* groep, const std::string& codes) {
  // Example: group "3A" and codes "T1-T9" give "Resultaten 3A T1-T9"; a null group or an empty
  // description drops the group part, and empty codes drop the last part.
  std::string name = "Resultaten";
  if (groep != nullptr && !groep->Omschrijving().empty()) name += " " + groep->Omschrijving();
  return codes.empty() ? name : name + " " + codes;
}

// The member's score for the test, found through the member's pupil; null when the membership has
// no pupil, otherwise whatever FindPunt returns.
TBasePunt* PuntOf(TGroep& groep, TLid& lid, TBaseToets* toets) {
  TLeerling* leerling = lid.Leerling();
  return leerling != nullptr ? groep.Punten()->FindPunt(leerling, toets) : nullptr;
}

// Registers the report functions during this file's static initialisation; the module's
// constructor names the variable so it counts as used.
const bool gFunctionsRegistered = [] {
  TOvixFunctionLibrary::Register();
  return true;
}();

}  // namespace

// ---------------------------------------------------------------- report functions

void TOvixFunctionLibrary::Register() {
  // Declared as taking exactly one argument, which Call reads with args.at(0).
  TReportFunction isNumerical;
  isNumerical.Name = "IsNumerical";
  isNumerical.Category = "Conversion functions";
  isNumerical.Description = "Is the argument numerical";
  isNumerical.MinArgs = 1;
  isNumerical.MaxArgs = 1;
  isNumerical.Call = [](const std::vector<TReportValue>& args) {
    return TReportValue::Boolean(IsNumerical(args.at(0)));
  };
  ReportFunctions().Register(std::move(isNumerical));
}

bool TOvixFunctionLibrary::IsNumerical(const TReportValue& argument) {
  // Example with a comma as regional separator: "3,5" becomes "3.5" and passes, while "3.5" is
  // refused at once, so a point only counts where the region uses it. With '.' as separator the
  // trimmed text is parsed as it stands.
  std::string text = Trim(argument.AsText());
  const char separator = RegionalSettings().DecimalSeparator;
  if (separator != '.') {
    if (text.find('.') != std::string::npos) return false;
    std::replace(text.begin(), text.end(), separator, '.');
  }
  double value = 0;
  return TryStrToFloat(text, value);
}

TShowPrintWindow SetShowPrintWindow(TShowPrintWindow show) {
  // Moves the installed routine out before replacing it, so the caller can put the previous one
  // back later.
  TShowPrintWindow previous = std::move(ShowPrintWindowRoutine());
  ShowPrintWindowRoutine() = std::move(show);
  return previous;
}

// ---------------------------------------------------------------- data module

TNotiloPrintDataModule::TNotiloPrintDataModule() : report_(std::make_unique<TReport>()) {
  (void)gFunctionsRegistered;
  // Each page the engine begins is counted; PrintReport passes the count to the next report of the
  // same command as PageOffset.
  report_->OnBeginPage = [this](int) { FRPrintBeginPage(); };
}

// Unbinds and frees whatever a command left bound before report_ itself is destroyed.
TNotiloPrintDataModule::~TNotiloPrintDataModule() { FreeData(); }

void TNotiloPrintDataModule::ShowWindow(QWidget& window) {
  // An installed routine replaces the modal wait; the window passed in is a local of PrintReport
  // or DesignReport and lives only until this returns.
  if (ShowPrintWindowRoutine())
    ShowPrintWindowRoutine()(window);
  else
    ShowModal(window);
}

void TNotiloPrintDataModule::FRPrintBeginPage() { ++pageCounter_; }

std::string TNotiloPrintDataModule::GetSortProperty() const {
  const TNotilo* notilo = GNotilo();
  // Without an open gradebook or its configuration the class-number order is used; only lsNaam
  // gives name order.
  if (notilo == nullptr || notilo->Configuratie() == nullptr) return "SortKlasNummer";
  return notilo->Configuratie()->LeerlingSort() == lsNaam ? "SortNaam" : "SortKlasNummer";
}

bool TNotiloPrintDataModule::LoadReport(const std::string& name, bool forDesign) {
  const std::string fileName = ExtractFileName(name);
  std::string path;
  // Search order: the name as given, then its file-name part in the forms folder, then in the
  // program folder; the first that exists is loaded.
  if (FileExists(name)) {
    path = name;
  } else {
    const TEnvironment* environment = GEnvironment();
    const std::string formsDir = environment != nullptr ? environment->FormsDir() : std::string();
    if (!formsDir.empty() && FileExists(IncludeTrailingPathDelimiter(formsDir) + fileName)) {
      path = IncludeTrailingPathDelimiter(formsDir) + fileName;
    } else if (FileExists(ProgramFolder() + fileName)) {
      path = ProgramFolder() + fileName;
    }
  }
  if (path.empty()) {
    std::string text = Format("Kon het formulier bestand \"%s\" niet vinden.", fileName.c_str());
    if (forDesign) text += "\nEr wordt met een leeg formulier gestart.";
    ShowMessage(text);
    return false;
  }
  // Only template errors are caught here; any other exception from loading reaches the caller.
  try {
    report_->LoadFromFile(path);
  } catch (const EReportTemplate& e) {
    Log("Report template \"" + path + "\" could not be read: " + e.Message(), lsError);
    std::string text = Format("Kon het formulier bestand \"%s\" niet lezen.", path.c_str());
    text += forDesign ? "\nEr wordt met een leeg formulier gestart." : "\nHet bestand is geen geldig formulier.";
    ShowMessage(text);
    return false;
  }
  return true;
}

void TNotiloPrintDataModule::PrintReport(const std::string& name) {
  if (!LoadReport(name, false)) return;
  // Each variable is set only when the template declares it. Example: decimals_ 2 gives
  // PuntDecimals the quoted text '00'; a negative count is treated as 0.
  if (report_->HasVariable("HideKlas")) report_->SetVariable("HideKlas", hideKlas_ ? "1" : "0");
  if (report_->HasVariable("PuntDecimals"))
    report_->SetVariable("PuntDecimals", Format("'%s'", std::string(static_cast<size_t>(std::max(decimals_, 0)), '0').c_str()));
  // PageOffset is only set once FRPrintBeginPage has counted pages, so the first report of a
  // command keeps the template's own value and a later batch of PrintToetsen continues after the
  // pages before it.
  if (pageCounter_ > 0 && report_->HasVariable("PageOffset"))
    report_->SetVariable("PageOffset", std::to_string(pageCounter_));
  // currentMembers_ is set only by BuildGroepData.
  if (report_->HasVariable("AantalLeerlingen"))
    report_->SetVariable("AantalLeerlingen", std::to_string(currentMembers_));

  const TEnvironment* environment = GEnvironment();
  const std::string font = environment != nullptr ? environment->ReportFontName() : "Helvetica";
  // With no environment, or Helvetica as report font, the template's fonts stay as they are;
  // otherwise every memo of the template gets the configured family.
  if (font != "Helvetica") {
    // A template has a single page, so its first page is all of it.
    for (TReportObject* memo : report_->Template().Memos()) memo->Font.Family = font;
  }

  std::unique_ptr<TPreparedReport> prepared;
  // Any std::exception while laying out is logged and reported, and no preview is shown.
  try {
    prepared = report_->Prepare();
  } catch (const std::exception& e) {
    Log("Report \"" + name + "\" could not be prepared: " + e.what(), lsError);
    ShowMessage("Interne fout: Kon het formulier niet voorbereiden.");
    return;
  }
  // Running total over all reports of this module, which ShowPagesStatus reports at the end of the
  // command.
  pagesPrepared_ += static_cast<int>(prepared->Pages.size());
  TAfdrukForm form(DialogParent());
  form.SetDocumentName(QString::fromStdString(documentName_));
  // The preview takes ownership of the prepared pages; the template stays loaded in report_.
  form.Preview()->SetReport(std::move(prepared));
  ShowWindow(form);
}

void TNotiloPrintDataModule::DesignReport(const std::string& name) {
  // A missing or unreadable template is replaced by an empty report, so the designer still opens
  // on the bound data.
  if (!LoadReport(name, true)) report_->Clear();
  TReportDesigner designer(*report_, DialogParent());
  ShowWindow(designer);
}

void TNotiloPrintDataModule::OpenMainDataset(TtiObjectList* rows, const TtiClassRef& rowClass,
                                             const std::string& sortProperty) {
  // Replaces any previous dataset; an empty sort property falls back to name order.
  mainDataset_ = std::make_unique<TTiDataset>("DSMain");
  mainDataset_->SetObjectClass(rowClass);
  mainDataset_->SetObjectList(rows);
  mainDataset_->SortBy(sortProperty.empty() ? "SortNaam" : sortProperty);
  mainDataset_->Open();
  // Templates find the rows under the source name "Main"; FreeData unbinds it by that name.
  report_->SetDataSource("Main", mainDataset_.get());
}

void TNotiloPrintDataModule::OpenHeaderDataset(TtiObject* header, const TtiClassRef& headerClass) {
  headerDataset_ = std::make_unique<TTiRecordDataset>("DSHeader");
  headerDataset_->SetObjectClass(headerClass);
  headerDataset_->SetObject(header);
  headerDataset_->Open();
  report_->SetDataSource("HEADER", headerDataset_.get());
}

// Order matters: the report is unbound first, then the datasets that point at the rows and header
// are destroyed, then the rows and header themselves.
void TNotiloPrintDataModule::FreeData() {
  report_->SetDataSource("Main", nullptr);
  report_->SetDataSource("HEADER", nullptr);
  mainDataset_.reset();
  headerDataset_.reset();
  rows_.reset();
  header_.reset();
}

void TNotiloPrintDataModule::BuildToetsData(TBaseToets* toets) {
  rows_ = std::make_unique<TBaseObjectList>();
  // Without a test or its group there are no rows, yet the header is still built from the test,
  // even a null one. Every member is listed, hidden ones too, unlike BuildGroepData.
  if (TGroep* groep = toets != nullptr ? toets->Groep() : nullptr) {
    for (TtiObject* item : *groep->Leden()) {
      auto* lid = static_cast<TLid*>(item);
      auto row = std::make_unique<TDisplayPrintToetsPunt>(PuntOf(*groep, *lid, toets), lid);
      row->Decimals = decimals_;
      rows_->Add(std::move(row));
    }
  }
  OpenMainDataset(rows_.get(), tiClassOf<TDisplayPrintToetsPunt>(), GetSortProperty());
  header_ = std::make_unique<TDisplayToets>(toets);
  OpenHeaderDataset(header_.get(), tiClassOf<TDisplayToets>());
}

void TNotiloPrintDataModule::BuildToetsenData(const TBaseToetsList& toetsen) {
  // Checked before anything is built, so with too many tests the data already bound stay
  // untouched.
  if (toetsen.Count() > kPrintKolommen) throw Exception("Er kunnen maximaal 15 kolommen afgedrukt worden");
  rows_ = std::make_unique<TBaseObjectList>();
  // The members come from the first test's group; an empty list gives no rows.
  TGroep* groep = toetsen.Count() > 0 ? toetsen.GetItems(0)->Groep() : nullptr;
  if (groep != nullptr) {
    for (TtiObject* item : *groep->Leden()) {
      auto* lid = static_cast<TLid*>(item);
      // Value-initialised, so slots past the last test stay null.
      TPrintPunten punten{};
      for (int k = 0; k < toetsen.Count(); ++k)
        punten[static_cast<size_t>(k)] = PuntOf(*groep, *lid, toetsen.GetItems(k));
      auto row = std::make_unique<TDisplayPrintPunten>(lid, punten);
      row->Decimals = decimals_;
      rows_->Add(std::move(row));
    }
  }
  OpenMainDataset(rows_.get(), tiClassOf<TDisplayPrintPunten>(), GetSortProperty());
  // The header is given the address of the list, so callers keep the list alive while the data are
  // bound.
  auto header = std::make_unique<TDisplayPrintToetsheader>(&toetsen);
  header->Decimals = decimals_;
  header_ = std::move(header);
  OpenHeaderDataset(header_.get(), tiClassOf<TDisplayPrintToetsheader>());
}

void TNotiloPrintDataModule::BuildGroepData(TGroep* groep) {
  rows_ = std::make_unique<TBaseObjectList>();
  // Reset per build, so AantalLeerlingen counts this group only. Example: 25 members, 2 of them
  // hidden and 3 others who left, give 23 rows and AantalLeerlingen 20.
  currentMembers_ = 0;
  if (groep != nullptr) {
    // Hidden members are left out; those who left stay, marked.
    for (TtiObject* item : *groep->Leden()) {
      auto* lid = static_cast<TLid*>(item);
      if (lid->Verbergen()) continue;
      if (!HasLeft(*lid)) ++currentMembers_;
      rows_->Add(std::make_unique<TDisplayPrintLid>(lid));
    }
  }
  OpenMainDataset(rows_.get(), tiClassOf<TDisplayPrintLid>(), GetSortProperty());
  header_ = std::make_unique<TDisplayGroep>(groep);
  OpenHeaderDataset(header_.get(), tiClassOf<TDisplayGroep>());
}

// ---------------------------------------------------------------- commands

void TNotiloPrintDataModule::ShowPagesStatus() const {
  // No message when no page was laid out, for example when the template could not be loaded.
  if (pagesPrepared_ == 1)
    ShowStatus("Afdruk klaar: 1 pagina.");
  else if (pagesPrepared_ > 1)
    ShowStatusFmt("Afdruk klaar: %d pagina's.", pagesPrepared_);
}

void TNotiloPrintDataModule::PrintToets(TBaseToets* toets, bool hideKlas, int decimals) {
  // Kept in fields because BuildToetsData and PrintReport read them from there.
  hideKlas_ = hideKlas;
  decimals_ = decimals;
  documentName_ = toets != nullptr ? ResultatenName(toets->Groep(), toets->Code()) : "Resultaten";
  {
    TDataScope scope(*this);
    BuildToetsData(toets);
    PrintReport("toets.lrf");
  }
  ShowPagesStatus();
}

void TNotiloPrintDataModule::DesignToets(TBaseToets* toets) {
  // The data stay bound while the designer is open and are freed when the function returns.
  TDataScope scope(*this);
  BuildToetsData(toets);
  DesignReport("toets.lrf");
}

void TNotiloPrintDataModule::PrintToetsen(const TBaseToetsList& toetsen, bool landscape, int decimals) {
  decimals_ = decimals;
  // Restarts page counting for this command, so the first batch gets no PageOffset.
  pageCounter_ = 0;
  const int batchSize = landscape ? kBatchLandscape : kBatchPortrait;
  // Set on the shared printer, so the orientation also holds for later prints in the run.
  ReportPrinter().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Example: 20 tests in portrait give batches of tests 1-9, 10-18 and 19-20, each in its own
  // preview; an empty list prints nothing.
  for (int first = 0; first < toetsen.Count(); first += batchSize) {
    TPrintToetsList batch;
    for (int i = first; i < std::min(first + batchSize, toetsen.Count()); ++i)
      batch.Add(static_cast<TtiObject*>(toetsen.GetItems(i)));
    // Declared after batch, so FreeData runs before the batch the header points to is destroyed at
    // the end of each iteration.
    TDataScope scope(*this);
    // One test gives its own code; more give the first and last codes joined by "-", e.g. "T1-T9".
    const std::string codes = batch.Count() == 1
                                  ? batch.GetItems(0)->Code()
                                  : batch.GetItems(0)->Code() + "-" + batch.GetItems(batch.Count() - 1)->Code();
    documentName_ = ResultatenName(batch.GetItems(0)->Groep(), codes);
    BuildToetsenData(batch);
    PrintReport(landscape ? "toetsen-l.lrf" : "toetsen.lrf");
  }
  ShowPagesStatus();
}

void TNotiloPrintDataModule::DesignToetsen(const TBaseToetsList& toetsen, bool landscape) {
  TDataScope scope(*this);
  BuildToetsenData(toetsen);
  DesignReport(landscape ? "toetsen-l.lrf" : "toetsen.lrf");
}

void TNotiloPrintDataModule::PrintGroep(TGroep* groep) {
  // Example: a group described as "3A" gives the document name "Groep 3A"; a null group gives
  // "Groep".
  documentName_ = groep != nullptr ? "Groep " + groep->Omschrijving() : "Groep";
  {
    TDataScope scope(*this);
    BuildGroepData(groep);
    PrintReport("groep.lrf");
  }
  ShowPagesStatus();
}

void TNotiloPrintDataModule::DesignGroep(TGroep* groep) {
  TDataScope scope(*this);
  BuildGroepData(groep);
  DesignReport("groep.lrf");
}

}  // namespace notilo
