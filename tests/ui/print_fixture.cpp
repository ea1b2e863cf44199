/*
 * Supports the printing tests with shell and PDF helpers and a PrintFixture. SetUp builds a small
 * gradebook, points the environment at the build's templates and installs a hook that records
 * every print window shown, keeping the previous hook so TearDown can put it back. AddToetsen adds
 * numbered tests with generated points and collects them in reeks. PreviewText renders a captured
 * preview to a PDF in the test's temporary folder and reads the text back through pdftotext, while
 * PreviewLines reads the captured lines directly.
 */
#include "tests/ui/print_fixture.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "base/datetime.h"
#include "base/fixedpoint.h"
#include "core/config.h"
#include "report/rptpreview.h"
#include "report/rptrender.h"
#include "ui/common/guitools.h"
#include "ui/print/frmafdruk.h"

namespace notilo::testing {

// Reads standard output in 4096-byte blocks until end of file; when popen fails the result is
// empty, and the exit status is not looked at.
std::string RunTool(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

namespace {

// An unset variable gives an empty prefix, so the folder becomes relative to the working
// directory, e.g. "bin/Forms/".
std::string EnvFolder(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::string(value) + "/" : std::string();
}

}  // namespace

std::string BuildFormsFolder() { return EnvFolder("NOTILO_BINARY_DIR") + "bin/Forms/"; }
std::string SourceFormsFolder() { return EnvFolder("NOTILO_SOURCE_DIR") + "forms/"; }

// The path is put in single quotes for the shell; the final "-" sends the text to standard output.
std::string PdfText(const std::string& path) { return RunTool("pdftotext -layout -enc UTF-8 '" + path + "' -"); }

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character after each match, so overlapping matches count: "aaa" holds
  // "aa" twice, and an empty part counts text.size() + 1 times.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void PrintFixture::SetUp() {
  UiTest::SetUp();
  // Each test gets its own folder; the assertion ends SetUp when it cannot be made.
  temp_ = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(temp_->isValid());
  GEnvironment()->SetFormsDir(BuildFormsFolder());
  // The report is copied while the window is shown, or an empty one stored when the preview has
  // none, so Previews keeps one entry per preview window.
  previousShow_ = SetShowPrintWindow([this](QWidget& window) {
    WindowsShown.push_back(WindowClassName(&window));
    if (auto* form = dynamic_cast<TAfdrukForm*>(&window)) {
      const TPreparedReport* report = form->Preview()->Report();
      Previews.push_back(report != nullptr ? *report : TPreparedReport{});
    }
  });

  book_ = std::make_unique<TSmallGradebook>("3A Wiskunde", "EX", "Examen");
  notilo = book_->notilo;
  notilo->SetName("Testboek");
  groep = book_->groep;
  vak = book_->vak;
  type = book_->type;

  peeters = AddLeerling("Peeters", "Anna", "3A", 12);
  dubois = AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
  dubois->SetGeboortedatum(EncodeDate(2010, 5, 3));
  dubois->SetGeslacht(vrouw);
  janssens = AddLeerling("Janssens", "Bram", "3B", 3);
  claes = AddLeerling("Claes", "Lotte", "3A", 1);
  // Claes's membership ends on 1 February 2024, after the test date of 12 January; Maes below
  // stays a member but hidden.
  claes->Leden()->FindByGroep(groep)->SetTot(EncodeDate(2024, 2, 1));
  maes = AddLeerling("Maes", "Tom", "3B", 15);
  maes->Leden()->FindByGroep(groep)->SetVerbergen(true);

  t1 = AddToets("T1", "Breuken", 20, EncodeDate(2024, 1, 12));
  SetPunt(peeters, t1, 15.5, "", "Goed gewerkt");
  SetPunt(dubois, t1, 7.25);
  // The value -1 leaves Janssens without a number, holding only the absence code "Z".
  SetPunt(janssens, t1, -1, "Z");
  SetPunt(claes, t1, 12);
}

void PrintFixture::TearDown() {
  SetShowPrintWindow(std::move(previousShow_));
  // A test may have installed a printer prompt; an empty handler is set back.
  SetAskPrinter({});
  // The list is emptied before the book, and so the tests it lists, are destroyed.
  reeks.Clear();
  book_.reset();
  temp_.reset();
  UiTest::TearDown();
}

TLeerling* PrintFixture::AddLeerling(const std::string& naam, const std::string& voornaam, const std::string& klas,
                                     int nummer) {
  return book_->AddLeerling(naam, voornaam, klas, nummer);
}

TIngaveToets* PrintFixture::AddToets(const std::string& code, const std::string& omschrijving, double maximum,
                                     TDateTime datum) {
  TIngaveToets* toets = book_->NewToets<TIngaveToets>(code, omschrijving, datum);
  toets->SetValueType(vtNumerical);
  toets->SetMaximum(TFixed::FromDouble(maximum));
  // Every test made here, T1 included, is also kept in toetsen.
  toetsen.push_back(toets);
  return toets;
}

TBasePunt* PrintFixture::SetPunt(TLeerling* leerling, TBaseToets* toets, double value, const std::string& afwezig,
                                 const std::string& commentaar) {
  TBasePunt* punt = book_->AddPunt(toets, leerling);
  if (value >= 0) punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  punt->SetAfwezigheidsCode(afwezig);
  punt->SetCommentaar(commentaar);
  return punt;
}

TPrintToetsList& PrintFixture::AddToetsen(int count) {
  for (int i = 1; i <= count; ++i) {
    // A leading zero below 10 gives codes of equal length up to 99: T01 ... T09, T10.
    const std::string code = (i < 10 ? "T0" : "T") + std::to_string(i);
    TIngaveToets* toets = AddToets(code, "Toets " + std::to_string(i), 10, EncodeDate(2024, 3, 1) + i);
    int position = 0;
    for (TtiObject* item : *groep->Leden()) {
      TLeerling* leerling = static_cast<TLid*>(item)->Leerling();
      // Positions follow the group's member order, hidden and ended members included; test 3 and
      // position 9 give (3 + 9) mod 11 = 1, so values run from 0 to 10.
      SetPunt(leerling, toets, (i + position) % 11);
      ++position;
    }
    reeks.Add(static_cast<TtiObject*>(toets));
  }
  return reeks;
}

std::string PrintFixture::TempPath(const std::string& name) const {
  return temp_->filePath(QString::fromStdString(name)).toStdString();
}

std::string PrintFixture::PreviewText(size_t index) {
  const std::string path = TempPath("preview" + std::to_string(index) + ".pdf");
  // Previews.at throws for an index past the captured previews; each index writes its own file,
  // preview<index>.pdf.
  ExportReportPdf(Previews.at(index), path);
  return PdfText(path);
}

std::vector<std::string> PrintFixture::PreviewLines(size_t index) const {
  std::vector<std::string> lines;
  for (const TPreparedPage& page : Previews.at(index).Pages)
    for (const TPreparedItem& item : page.Items)
      for (const std::string& line : item.Lines) lines.push_back(line);
  return lines;
}

}  // namespace notilo::testing
