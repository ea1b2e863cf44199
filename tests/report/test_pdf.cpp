// Rendered reports read back through pdftotext and pdfinfo.
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/regional.h"

#include "report/rptrender.h"
#include "report/rptreport.h"
#include "tests/report/report_fixture.h"

namespace notilo {
namespace {

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Each search resumes one character after the last hit, so overlapping occurrences are counted
  // too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(PdfTest, PagesCarryRowsAndPageNumbers) {
  RegionalSettings().DecimalSeparator = ',';
  auto rows = test::MakeRows(100);
  auto header = test::MakeHeader();
  TReport report;
  report.SetTemplate(test::MakeListTemplate());
  report.SetVariable("PageOffset", "2");
  report.SetDataSource("Main", rows.get());
  report.SetDataSource("HEADER", header.get());
  auto prepared = report.Prepare();
  int pages = static_cast<int>(prepared->Pages.size());

  QTemporaryDir dir;
  std::string path = dir.filePath("lijst.pdf").toStdString();
  ExportReportPdf(*prepared, path, "Lijst");
  std::string text = test::PdfText(path);
  // pdftotext ends every page with a form feed, so the number of form feeds is the number of
  // pages.
  EXPECT_EQ(CountOf(text, "\f"), pages);
  for (int p = 1; p <= pages; ++p) {
    // With offset 2, page p reads "Pagina p+2 van pages+2", and each appears once.
    EXPECT_EQ(CountOf(text, "Pagina " + std::to_string(p + 2) + " van " + std::to_string(pages + 2)), 1) << p;
  }
  EXPECT_EQ(CountOf(text, "Notiloje voettekst"), pages);
  EXPECT_EQ(CountOf(text, "Puntenlijst"), 1);
  EXPECT_EQ(CountOf(text, "Groep: Klas 3B"), 1);
  // The trailing newline keeps "1. Leerling 1" from also matching "1. Leerling 10".
  for (int row : {1, 37, 100}) EXPECT_EQ(CountOf(text, std::to_string(row) + ". Leerling " + std::to_string(row) + "\n"), 1);
  EXPECT_LT(text.find("1. Leerling 1\n"), text.find("100. Leerling 100"));
  EXPECT_NE(text.find("Einde van de lijst"), std::string::npos);
  // pdfinfo names the paper in parentheses on its page-size line.
  EXPECT_NE(test::PdfInfo(path).find("(A4)"), std::string::npos);
}

TEST(PdfTest, LandscapePagesKeepTheirOrientation) {
  TReportTemplate t;
  t.Page.Orientation = TPageOrientation::Landscape;
  test::AddMemo(*t.AddBand(TBandType::ReportTitle), "M", "Liggend [1 + 1]", 0, 0, 100, 8);
  auto prepared = PrepareReport(t, {}, {});
  QTemporaryDir dir;
  std::string path = dir.filePath("liggend.pdf").toStdString();
  ExportReportPdf(*prepared, path);
  EXPECT_NE(test::PdfText(path).find("Liggend 2"), std::string::npos);
  std::string info = test::PdfInfo(path);
  // 842 × 595 points is A4 with the long side across, so the PDF keeps the landscape orientation.
  EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
}

TEST(PdfTest, PrinterGetsTheSamePagesAndOrientation) {
  TReportTemplate t;
  t.Page.Orientation = TPageOrientation::Landscape;
  TReportBand* rows = t.AddBand(TBandType::MasterData);
  rows->DataSource = "Main";
  rows->Height = 40;
  test::AddMemo(*rows, "M", "[Main.Naam] op pagina [PAGE#]", 0, 0, 100, 40);
  auto data = test::MakeRows(12);
  auto prepared = PrepareReport(t, {{"Main", data.get()}}, {});
  // At a band height of 40, twelve rows fill three landscape pages, four to a page.
  ASSERT_EQ(prepared->Pages.size(), 3u);
  QTemporaryDir dir;
  std::string path = dir.filePath("printer.pdf").toStdString();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  // Renders only pages 2 to 3, counted from 1 and inclusive: two form feeds, no row 1, and the
  // page numbers come from the prepared pages.
  RenderReport(*prepared, printer, 2, 3);
  std::string text = test::PdfText(path);
  EXPECT_EQ(CountOf(text, "\f"), 2);
  EXPECT_EQ(text.find("Leerling 1 op"), std::string::npos);
  EXPECT_NE(text.find("Leerling 5 op pagina 2"), std::string::npos);
  EXPECT_NE(text.find("Leerling 12 op pagina 3"), std::string::npos);
  EXPECT_NE(test::PdfInfo(path).find("842 x 595 pts"), std::string::npos);
}

TEST(PdfTest, UnwritablePathOrNoPagesRaisesAndLeavesNothing) {
  TReportTemplate t;
  auto prepared = PrepareReport(t, {}, {});
  QTemporaryDir dir;
  std::string path = dir.filePath("geen-map/x.pdf").toStdString();
  // The folder does not exist, so the export throws.
  EXPECT_THROW(ExportReportPdf(*prepared, path), EReport);
  // A prepared report without pages is refused as well.
  EXPECT_THROW(ExportReportPdf(TPreparedReport(), dir.filePath("leeg.pdf").toStdString()), EReport);
  // Both failures leave the temporary folder empty: no partial file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

}  // namespace
}  // namespace notilo
