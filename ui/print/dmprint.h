#pragma once
// Printing: fills the report datasets with print rows, loads a report
// template from the forms folder, sets its variables, lets the report engine
// lay out the pages and shows them in the preview window, from which the
// teacher prints; or opens the template designer on the same data. Also the
// program's own report functions.
#include <functional>
#include <memory>
#include <string>

#include "core/mdlnotilo.h"
#include "report/rptreport.h"
#include "report/rptvalue.h"
#include "ui/print/tidataset.h"

class QWidget;

namespace notilo {

// The program's report functions: "IsNumerical".
class TOvixFunctionLibrary {
public:
  // Adds the functions to the report engine's registry (again: replaces them).
  static void Register();
  // The argument as text reads as a decimal number in the regional format.
  static bool IsNumerical(const TReportValue& argument);
};

// How the preview window and the designer are shown: modally, until the
// teacher closes them. Tests install a routine that looks at the window
// instead of waiting for a person.
using TShowPrintWindow = std::function<void(QWidget& window)>;
// Installs a routine (empty: modal) and returns the previous one.
TShowPrintWindow SetShowPrintWindow(TShowPrintWindow show);

// One instance serves one print command; between two reports of that command
// only the page counter carries over.
class TNotiloPrintDataModule {
public:
  TNotiloPrintDataModule();
  ~TNotiloPrintDataModule();
  TNotiloPrintDataModule(const TNotiloPrintDataModule&) = delete;
  TNotiloPrintDataModule& operator=(const TNotiloPrintDataModule&) = delete;

  void PrintToets(TBaseToets* toets, bool hideKlas, int decimals);
  void DesignToets(TBaseToets* toets);
  // Batches of 15 tests (landscape) or 9 (portrait), each in its own preview,
  // the page numbers going on from one batch to the next.
  void PrintToetsen(const TBaseToetsList& toetsen, bool landscape, int decimals);
  void DesignToetsen(const TBaseToetsList& toetsen, bool landscape);
  void PrintGroep(TGroep* groep);
  void DesignGroep(TGroep* groep);

  // Finds the template (the name itself, the forms folder, the program's
  // folder) and loads it; false, after telling the teacher, when there is none.
  bool LoadReport(const std::string& name, bool forDesign);
  void PrintReport(const std::string& name);
  void DesignReport(const std::string& name);
  // "SortNaam" or "SortKlasNummer" after the open gradebook's pupil order.
  std::string GetSortProperty() const;
  void OpenMainDataset(TtiObjectList* rows, const TtiClassRef& rowClass, const std::string& sortProperty);
  void OpenHeaderDataset(TtiObject* header, const TtiClassRef& headerClass);
  void BuildToetsData(TBaseToets* toets);
  // Raises "Er kunnen maximaal 15 kolommen afgedrukt worden" for more tests.
  void BuildToetsenData(const TBaseToetsList& toetsen);
  void BuildGroepData(TGroep* groep);
  // Unbinds and frees the rows, the header and both datasets.
  void FreeData();
  // Runs when the engine starts a page: counts it.
  void FRPrintBeginPage();

  TReport& FRPrint() { return *report_; }
  bool HideKlas() const { return hideKlas_; }
  int Decimals() const { return decimals_; }
  int PageCounter() const { return pageCounter_; }
  // The pages laid out by this module's reports so far.
  int PagesPrepared() const { return pagesPrepared_; }
  TTiDataset* MainDataset() const { return mainDataset_.get(); }
  TTiRecordDataset* HeaderDataset() const { return headerDataset_.get(); }
  bool HasData() const { return rows_ || header_ || mainDataset_ || headerDataset_; }

private:
  // Shows the window through the installed routine.
  static void ShowWindow(QWidget& window);
  // The status line at the end of a print command: how many pages it laid out.
  void ShowPagesStatus() const;

  std::unique_ptr<TReport> report_;
  bool hideKlas_ = false;
  int decimals_ = 0;
  int pageCounter_ = 0;
  int pagesPrepared_ = 0;
  // The name of the report being printed, for the file its PDF is offered under.
  std::string documentName_;
  // The current members of the group list, for its "AantalLeerlingen".
  int currentMembers_ = 0;
  std::unique_ptr<TBaseObjectList> rows_;
  std::unique_ptr<TTiDataset> mainDataset_;
  std::unique_ptr<TBaseObject> header_;
  std::unique_ptr<TTiRecordDataset> headerDataset_;
};

}  // namespace notilo
