/*
 * Shared builders for the report tests. AddMemo appends a text object to a band and returns a
 * pointer to it; MakeListTemplate uses it to assemble a list template whose bands read the data
 * sources "Main" and "HEADER". MakeRows and MakeHeader build those table sources. PageLines
 * flattens a prepared page's text. PdfText and PdfInfo capture the standard output of the
 * pdftotext and pdfinfo command-line tools. ListReportTest::SetUp wires the template and both
 * sources into one report.
 */
#include "tests/report/report_fixture.h"

#include <cstdio>

#include "base/regional.h"

namespace notilo::test {

TReportObject* AddMemo(TReportBand& band, const std::string& name, const std::string& text, double x, double y,
                       double width, double height) {
  auto memo = std::make_unique<TReportObject>();
  memo->Name = name;
  memo->Text = text;
  memo->X = x;
  memo->Y = y;
  memo->Width = width;
  memo->Height = height;
  band.Objects.push_back(std::move(memo));
  // The band owns the memo. The returned pointer refers to the heap object, so it keeps pointing
  // at this memo when later push_backs grow the vector.
  return band.Objects.back().get();
}

std::unique_ptr<TReportTemplate> MakeListTemplate() {
  auto t = std::make_unique<TReportTemplate>();
  // Variable values are expression texts: PageOffset evaluates to the number 0, and Titel to a
  // quoted string. With an offset of 0 the page memo shows plain page numbers.
  t->Variables.push_back({"PageOffset", "0"});
  t->Variables.push_back({"Titel", "'Puntenlijst'"});
  TReportBand* title = t->AddBand(TBandType::ReportTitle);
  title->Height = 12;
  AddMemo(*title, "TitleMemo", "[Titel]", 0, 0, 120, 10)->Font.Size = 16;
  TReportBand* pageHeader = t->AddBand(TBandType::PageHeader);
  pageHeader->Height = 8;
  AddMemo(*pageHeader, "PageMemo", "Pagina [PAGE# + PageOffset] van [TOTALPAGES + PageOffset]", 100, 0, 90, 6)->HAlign =
      THorzAlign::Right;
  TReportBand* header = t->AddBand(TBandType::Header);
  header->DataSource = "HEADER";
  header->Height = 8;
  AddMemo(*header, "GroepMemo", "Groep: [HEADER.Naam]", 0, 0, 100, 6);
  TReportBand* rows = t->AddBand(TBandType::MasterData);
  rows->DataSource = "Main";
  rows->Height = 6;
  AddMemo(*rows, "NaamMemo", "[LINE#]. [Main.Naam]", 0, 0, 100, 6)->Frame.Bottom = true;
  AddMemo(*rows, "PuntMemo", "[Main.Punt]", 100, 0, 30, 6)->HAlign = THorzAlign::Right;
  TReportBand* footer = t->AddBand(TBandType::Footer);
  footer->Height = 8;
  AddMemo(*footer, "EindeMemo", "Einde van de lijst", 0, 0, 100, 6);
  TReportBand* pageFooter = t->AddBand(TBandType::PageFooter);
  pageFooter->Height = 8;
  AddMemo(*pageFooter, "VoetMemo", "Notiloje voettekst", 0, 0, 100, 6);
  // A Height of 0 makes it a horizontal line, placed at Y 7 inside the 8-high page header and
  // spanning a width of 190.
  auto line = std::make_unique<TReportObject>();
  line->Kind = TReportObjectKind::Line;
  line->Name = "Lijn1";
  line->Y = 7;
  line->Width = 190;
  line->Height = 0;
  pageHeader->Objects.push_back(std::move(line));
  return t;
}

std::unique_ptr<TReportTableDataSource> MakeRows(int count) {
  auto rows = std::make_unique<TReportTableDataSource>(std::vector<std::string>{"Naam", "Punt"});
  for (int i = 1; i <= count; ++i) {
    // Row i gets the text "Leerling i" and the number i, so MakeRows(3) yields points 1, 2 and 3.
    rows->AddRow({TReportValue::Text("Leerling " + std::to_string(i)), TReportValue::Number(i)});
  }
  return rows;
}

std::unique_ptr<TReportTableDataSource> MakeHeader() {
  auto header = std::make_unique<TReportTableDataSource>(std::vector<std::string>{"Naam"});
  header->AddRow({TReportValue::Text("Klas 3B")});
  return header;
}

std::vector<std::string> PageLines(const TPreparedPage& page) {
  std::vector<std::string> lines;
  for (const TPreparedItem& item : page.Items) {
    for (const std::string& line : item.Lines) lines.push_back(line);
  }
  return lines;
}

namespace {

std::string RunTool(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // On popen failure the output is empty.
  if (!pipe) return output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

}  // namespace

// The trailing "-" makes pdftotext write to stdout, which RunTool captures.
std::string PdfText(const std::string& path) { return RunTool("pdftotext -enc UTF-8 '" + path + "' -"); }

std::string PdfInfo(const std::string& path) { return RunTool("pdfinfo '" + path + "'"); }

void ListReportTest::SetUp() {
  // A regional setting, set before the data is bound, so numbers in these tests show a decimal
  // comma.
  RegionalSettings().DecimalSeparator = ',';
  rows_ = MakeRows(100);
  header_ = MakeHeader();
  report_.SetTemplate(MakeListTemplate());
  // The names must match the DataSource values in MakeListTemplate. The fixture keeps ownership
  // through rows_ and header_; the report gets plain pointers.
  report_.SetDataSource("Main", rows_.get());
  report_.SetDataSource("HEADER", header_.get());
}

}  // namespace notilo::test
