#pragma once
// A small fixed gradebook for the printing tests: one group "3A Wiskunde"
// with five pupils (one whose membership ended, one hidden), a dated test
// with a number, an absence code and a comment among its points; the build's
// report templates; and every preview window captured instead of shown.
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "report/rptlayout.h"
#include "tests/ui/gradebook_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/print/dmprint.h"

namespace notilo::testing {

// The Forms folder the build copies the templates to.
std::string BuildFormsFolder();
// The templates as they are in the source tree.
std::string SourceFormsFolder();
// What a shell command writes to standard output.
std::string RunTool(const std::string& command);
// The text pdftotext reads from a PDF file, keeping the layout; pages end in form feeds.
std::string PdfText(const std::string& path);
int CountOf(const std::string& text, const std::string& part);

class PrintFixture : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  TLeerling* AddLeerling(const std::string& naam, const std::string& voornaam, const std::string& klas, int nummer);
  TIngaveToets* AddToets(const std::string& code, const std::string& omschrijving, double maximum, TDateTime datum);
  // A point with a number, or without one when `value` is negative.
  TBasePunt* SetPunt(TLeerling* leerling, TBaseToets* toets, double value, const std::string& afwezig = "",
                     const std::string& commentaar = "");
  // Tests "T01" ... ("Toets 1" ..., maximum 10, dated from 2 March 2024 on) with
  // a point for every pupil: (test number + pupil's position in the group) mod 11.
  TPrintToetsList& AddToetsen(int count);

  // A file name in the test's own temporary folder.
  std::string TempPath(const std::string& name) const;
  // Writes the pages of preview `index` to a PDF file and reads its text back.
  std::string PreviewText(size_t index);
  // The text lines of every page of preview `index`, in item order.
  std::vector<std::string> PreviewLines(size_t index) const;

  // The pages of every preview window shown, in order, and the class names
  // of every window shown.
  std::vector<TPreparedReport> Previews;
  std::vector<std::string> WindowsShown;

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* type = nullptr;
  TLeerling* peeters = nullptr;
  TLeerling* dubois = nullptr;
  TLeerling* janssens = nullptr;
  TLeerling* claes = nullptr;
  TLeerling* maes = nullptr;
  TIngaveToets* t1 = nullptr;
  std::vector<TBaseToets*> toetsen;
  // The tests made by AddToetsen, in order.
  TPrintToetsList reeks;

private:
  std::unique_ptr<QTemporaryDir> temp_;
  TShowPrintWindow previousShow_;
  std::unique_ptr<TSmallGradebook> book_;
};

}  // namespace notilo::testing
