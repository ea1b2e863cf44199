#pragma once
// Shared pieces of the report tests: a list template over "Main" and
// "HEADER", row data, and reading a PDF's text back with pdftotext.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/rptdata.h"
#include "report/rptlayout.h"
#include "report/rptreport.h"
#include "report/rpttemplate.h"

namespace notilo::test {

TReportObject* AddMemo(TReportBand& band, const std::string& name, const std::string& text, double x, double y,
                       double width, double height);

// Title, page header "Pagina N van M" offset by the variable PageOffset, a
// header band over HEADER, one 6 mm row per record of Main, a footer and a
// page footer.
std::unique_ptr<TReportTemplate> MakeListTemplate();

// Fields Naam and Punt; rows "Leerling 1" ... with points 1, 2, ...
std::unique_ptr<TReportTableDataSource> MakeRows(int count);
// One record: field Naam = "Klas 3B".
std::unique_ptr<TReportTableDataSource> MakeHeader();

// All text lines of a prepared page, in item order, each line on its own.
std::vector<std::string> PageLines(const TPreparedPage& page);

// The text pdftotext reads from a PDF file; pages separated by form feeds.
std::string PdfText(const std::string& path);
// The output of pdfinfo for a PDF file.
std::string PdfInfo(const std::string& path);

// The list template bound to 100 rows and a header record.
class ListReportTest : public testing::Test {
protected:
  void SetUp() override;

  TReport report_;
  std::unique_ptr<TReportTableDataSource> rows_;
  std::unique_ptr<TReportTableDataSource> header_;
};

}  // namespace notilo::test
