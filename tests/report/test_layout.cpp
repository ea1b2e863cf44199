// Preparation: rows over several pages, page numbers offset by a variable,
// one begin-page call per page, stretching memos, unbound sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "report/rptreport.h"
#include "tests/report/report_fixture.h"

namespace notilo {
namespace {

// Compares whole lines only, so "Leerling 1" does not match a line "Leerling 10"; an empty page
// gives false for any text.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Adds to the shared list-report fixture a record of every page number passed to OnBeginPage, in
// the order of the calls.
class LayoutTest : public test::ListReportTest {
protected:
  void SetUp() override {
    ListReportTest::SetUp();
    // This replaces any handler the base fixture set, and a test that assigns OnBeginPage again
    // stops the recording, as BeginPageHandlerMaySetMemoFonts does.
    report_.OnBeginPage = [this](int page) { beginPages_.push_back(page); };
  }

  // Binds rows with these names, numbered from 1, to a row band whose two
  // memos stretch, the first showing the name.
  std::unique_ptr<TReportTableDataSource> BindStretchingRows(const std::vector<std::string>& names) {
    // The report is handed only the raw pointer, so each caller keeps the returned source in a
    // local for as long as it prepares.
    auto rows = std::make_unique<TReportTableDataSource>(std::vector<std::string>{"Naam", "Punt"});
    for (size_t i = 0; i < names.size(); ++i) {
      // Points count from 1, so {"eerst", text, "laatst"} get points 1, 2 and 3, each a
      // one-character line in the prepared page.
      rows->AddRow({TReportValue::Text(names[i]), TReportValue::Number(static_cast<double>(i + 1))});
    }
    report_.SetDataSource("Main", rows.get());
    // Bands[3] is the row band; in prepared pages its name memo appears at X 10 and its point memo
    // at X 110, which the stretching tests use to tell them apart.
    TReportBand& band = *report_.Template().Bands[3];
    band.Objects[0]->Text = "[Main.Naam]";
    band.Objects[0]->Stretch = true;
    band.Objects[1]->Stretch = true;
    return rows;
  }

  std::vector<int> beginPages_;
};

TEST_F(LayoutTest, HundredRowsFillSeveralPagesInOrder) {
  // PageOffset 3 shifts the printed numbers: with 5 pages the first page shows "Pagina 4 van 8"
  // and the last shows "Pagina 8 van 8".
  report_.SetVariable("PageOffset", "3");
  auto prepared = report_.Prepare();
  int pages = static_cast<int>(prepared->Pages.size());
  ASSERT_GE(pages, 3);
  // OnBeginPage still gets the unshifted numbers 1, 2, … pages, once each, whatever the offset.
  std::vector<int> expectedCalls(pages);
  for (int i = 0; i < pages; ++i) expectedCalls[i] = i + 1;
  EXPECT_EQ(beginPages_, expectedCalls);

  // nextRow must carry on from page to page: a row lost, printed twice or out of order stops the
  // while loop early, so the final count falls short of 101.
  int nextRow = 1;
  const TPageSettings& settings = report_.Template().Page;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE(p);
    const TPreparedPage& page = prepared->Pages[p];
    std::vector<std::string> lines = test::PageLines(page);
    EXPECT_TRUE(Contains(lines, "Pagina " + std::to_string(p + 4) + " van " + std::to_string(pages + 3)));
    EXPECT_TRUE(Contains(lines, "Notiloje voettekst"));
    // The title and the group header are printed once, on page 0, and the summary only on the last
    // page.
    EXPECT_EQ(Contains(lines, "Puntenlijst"), p == 0);
    EXPECT_EQ(Contains(lines, "Groep: Klas 3B"), p == 0);
    EXPECT_EQ(Contains(lines, "Einde van de lijst"), p == pages - 1);
    int rowsOnPage = 0;
    while (Contains(lines, std::to_string(nextRow) + ". Leerling " + std::to_string(nextRow))) {
      ++nextRow;
      ++rowsOnPage;
    }
    EXPECT_GT(rowsOnPage, 10);
    for (const TPreparedItem& item : page.Items) {
      // Every item lies between the top and bottom margins; 1e-6 absorbs rounding in the summed
      // heights.
      EXPECT_LE(item.Y + item.Height, settings.PageHeight() - settings.MarginBottom + 1e-6);
      EXPECT_GE(item.Y, settings.MarginTop - 1e-6);
    }
  }
  EXPECT_EQ(nextRow, 101);
}

TEST_F(LayoutTest, PageFooterSitsAtTheBottomOfEveryPage) {
  auto prepared = report_.Prepare();
  const TPageSettings& settings = report_.Template().Page;
  for (const TPreparedPage& page : prepared->Pages) {
    auto footer = std::find_if(page.Items.begin(), page.Items.end(), [](const TPreparedItem& item) {
      return !item.Lines.empty() && item.Lines[0] == "Notiloje voettekst";
    });
    ASSERT_NE(footer, page.Items.end());
    // The footer item's top sits exactly 8 above the bottom margin, so with a page height of 297
    // and a bottom margin of 10 it must be at 279.
    EXPECT_DOUBLE_EQ(footer->Y, settings.PageHeight() - settings.MarginBottom - 8);
  }
}

TEST_F(LayoutTest, PageCountIsFilledInWithTheRecordOfItsPlace) {
  // Totaal is declared before the Pagina it reads; multiplying by 0 keeps its value at the page
  // total while making it depend on the current page number.
  report_.Template().Variables.push_back({"Totaal", "[Pagina] * 0 + TOTALPAGES"});
  report_.Template().Variables.push_back({"Pagina", "PAGE#"});
  report_.Template().Bands[5]->Objects[0]->Text = "[HEADER.Naam]: [Pagina]/[Totaal]";
  // LINE# counts rows across the whole report, not per page, so the last row reads "Leerling 100
  // 100/N".
  report_.Template().Bands[3]->Objects[1]->Text = "[Main.Naam] [LINE#]/[TOTALPAGES]";
  // Widened so the longer text stays on one line and the exact-line matches below can find it.
  report_.Template().Bands[3]->Objects[1]->Width = 80;
  auto prepared = report_.Prepare();
  std::string pages = std::to_string(prepared->Pages.size());
  std::vector<std::string> first = test::PageLines(prepared->Pages.front());
  std::vector<std::string> last = test::PageLines(prepared->Pages.back());
  EXPECT_TRUE(Contains(first, "Klas 3B: 1/" + pages));
  EXPECT_TRUE(Contains(last, "Klas 3B: " + pages + "/" + pages));
  EXPECT_TRUE(Contains(first, "Leerling 1 1/" + pages));
  EXPECT_TRUE(Contains(last, "Leerling 100 100/" + pages));
  // However the page total gets its value, the handler still runs once per final page.
  EXPECT_EQ(beginPages_.size(), prepared->Pages.size());
}

TEST_F(LayoutTest, BeginPageHandlerMaySetMemoFonts) {
  // Replaces the recorder: each page start rewrites the font size of every memo in the template,
  // 10 on page 1 and 14 after that.
  report_.OnBeginPage = [this](int page) {
    for (TReportObject* memo : report_.Template().Memos()) memo->Font.Size = page == 1 ? 10 : 14;
  };
  auto prepared = report_.Prepare();
  // At least two pages are needed so that both sizes are checked.
  ASSERT_GE(prepared->Pages.size(), 2u);
  for (size_t p = 0; p < prepared->Pages.size(); ++p) {
    for (const TPreparedItem& item : prepared->Pages[p].Items) {
      if (item.Kind == TPreparedKind::Text) {
        // Each text item keeps the font that was in effect when its page began, even though later
        // pages change the same memos.
        EXPECT_EQ(item.Font.Size, p == 0 ? 10 : 14);
      }
    }
  }
}

TEST_F(LayoutTest, StretchingMemosGrowTheirBand) {
  std::string longText;
  // Forty words of about seven characters make a text far wider than the memo, so it wraps into
  // many lines.
  for (int i = 0; i < 40; ++i) longText += "woord" + std::to_string(i) + " ";
  auto rows = BindStretchingRows({"kort", longText, "kort"});
  TReportBand& band = *report_.Template().Bands[3];
  auto prepared = report_.Prepare();
  const TPreparedPage& page = prepared->Pages.at(0);
  std::vector<const TPreparedItem*> names;
  std::vector<const TPreparedItem*> points;
  for (const TPreparedItem& item : page.Items) {
    // Rows one and three are found by the prefix "kort" and row two by its first word; the point
    // memos are the one-character lines at X 110.
    if (item.X == 10 && !item.Lines.empty() && item.Lines[0].rfind("kort", 0) == 0) names.push_back(&item);
    if (item.X == 10 && !item.Lines.empty() && item.Lines[0].rfind("woord0 ", 0) == 0) names.push_back(&item);
    if (item.X == 110 && item.Lines.size() == 1 && item.Lines[0].size() == 1) points.push_back(&item);
  }
  ASSERT_EQ(names.size(), 3u);
  ASSERT_EQ(points.size(), 3u);
  // Short rows keep the memo's designed height of 6.
  EXPECT_EQ(names[0]->Height, 6);
  EXPECT_GT(names[1]->Lines.size(), 3u);
  EXPECT_GT(names[1]->Height, 6 + 3 * names[1]->LineHeight);
  // Stretching memos in one band grow together, so row two's point memo is as tall as its grown
  // name memo.
  EXPECT_DOUBLE_EQ(points[1]->Height, names[1]->Height);
  // The next row starts right below the grown row, with no gap and no overlap.
  EXPECT_DOUBLE_EQ(names[2]->Y, names[1]->Y + names[1]->Height);
  EXPECT_EQ(names[2]->Height, 6);

  // With Stretch off, the long name keeps the designed height of 6, however many lines its text
  // would need.
  band.Objects[0]->Stretch = false;
  auto unstretched = report_.Prepare();
  for (const TPreparedItem& item : unstretched->Pages.at(0).Items) {
    if (item.X == 10 && !item.Lines.empty() && item.Lines[0].rfind("woord0 ", 0) == 0) {
      EXPECT_EQ(item.Height, 6);
    }
  }
}

// A word wider than its memo is broken where it stops fitting: nothing lost,
// every full line equally long, and no character cut in half.
TEST(WordWrapTest, WordWiderThanTheMemoIsBrokenIntoWholeCharacters) {
  struct TCase {
    const char* Name;
    std::string Text;
    double Width;
    std::string Unit;  // the text is this unit repeated
  };
  std::string emoji;
  // Each emoji is four bytes in UTF-8, so a break inside one would leave a line whose length is
  // not a multiple of four.
  for (int i = 0; i < 40; ++i) emoji += "😀";
  const TCase cases[] = {
      {"long word", std::string(3000, 'W'), 30, "W"},
      {"emoji in a memo narrower than one", emoji, 1.2, "😀"},
      {"accents in a memo narrower than one", "ééééé", 1.2, "é"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReportTemplate t;
    // Widths of 1.2 are narrower than any one character; wrapping must still make progress and
    // give more than two lines.
    TReportObject* memo = test::AddMemo(*t.AddBand(TBandType::ReportTitle), "Memo1", c.Text, 0, 0, c.Width, 6);
    memo->Stretch = true;
    auto prepared = PrepareReport(t, {}, {});
    std::vector<std::string> lines = test::PageLines(prepared->Pages.at(0));
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      joined += lines[i];
      // Every line is made of whole units, so no multi-byte character is split between lines.
      ASSERT_EQ(lines[i].size() % c.Unit.size(), 0u) << i;
      for (size_t at = 0; at < lines[i].size(); at += c.Unit.size()) ASSERT_EQ(lines[i].substr(at, c.Unit.size()), c.Unit);
      if (i + 1 < lines.size()) {
        // Every line but the last holds the same number of characters; the last may be shorter.
        EXPECT_EQ(lines[i].size(), lines[0].size()) << i;
      }
    }
    // Joining the lines gives back the text exactly: breaking inserts no hyphen and drops no
    // character.
    EXPECT_EQ(joined, c.Text);
  }
}

// A text breaks at blanks first, then after hyphens, and only then inside a word.
TEST(WordWrapTest, LinesBreakAtBlanksThenAfterHyphensBeforeInsideAWord) {
  struct TCase {
    const char* Text;
    double Width;
    std::vector<std::string> Lines;
  };
  const TCase cases[] = {
      {"HERHALING-TOETS", 30, {"HERHALING-", "TOETS"}},
      {"Toets HERHALING-TOETS", 36, {"Toets HERHALING-", "TOETS"}},
      {"Toets HERHALING", 30, {"Toets", "HERHALING"}},
      {"A-B-C", 200, {"A-B-C"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TReportTemplate t;
    TReportObject* memo = test::AddMemo(*t.AddBand(TBandType::ReportTitle), "Memo1", c.Text, 0, 0, c.Width, 6);
    memo->Stretch = true;
    auto prepared = PrepareReport(t, {}, {});
    EXPECT_EQ(test::PageLines(prepared->Pages.at(0)), c.Lines);
  }
}

// An object with a visibility expression is printed, frame and all, only where it holds.
TEST(VisibleTest, AnObjectIsPrintedOnlyWhereItsExpressionHolds) {
  for (const char* hide : {"0", "1"}) {
    TReportTemplate t;
    t.SetVariable("Hide", hide);
    TReportBand& band = *t.AddBand(TBandType::ReportTitle);
    TReportObject* memo = test::AddMemo(band, "Klas", "3A", 0, 0, 20, 6);
    // A left frame is set so that hiding the memo must also take its frame away.
    memo->Frame.Left = true;
    memo->Visible = "Hide <> 1";
    test::AddMemo(band, "Naam", "Peeters", 20, 0, 40, 6);
    auto prepared = PrepareReport(t, {}, {});
    const std::vector<std::string> expected =
        std::string(hide) == "1" ? std::vector<std::string>{"Peeters"} : std::vector<std::string>{"3A", "Peeters"};
    EXPECT_EQ(test::PageLines(prepared->Pages.at(0)), expected) << hide;
    // The number of items equals the number of lines, so a hidden memo leaves no frame item behind
    // and a shown one draws its frame without an extra item.
    EXPECT_EQ(prepared->Pages.at(0).Items.size(), expected.size());
  }
  // Saved and loaded back with the template.
  TReportTemplate t;
  test::AddMemo(*t.AddBand(TBandType::ReportTitle), "Klas", "3A", 0, 0, 20, 6)->Visible = "HideKlas <> 1";
  // The visibility expression survives ToText followed by FromText.
  EXPECT_EQ(TReportTemplate::FromText(t.ToText())->Bands.at(0)->Objects.at(0)->Visible, "HideKlas <> 1");
}

// A stretching memo taller than a page goes on over the next pages: every
// line printed once, in order, and nothing below the page footer.
TEST_F(LayoutTest, StretchingMemoTallerThanAPageGoesOnOverTheNextPages) {
  std::string longText;
  const int words = 400;
  // Each word ends in a newline, so each one fills its own line and 400 lines run well past one
  // page.
  for (int i = 0; i < words; ++i) longText += "woord" + std::to_string(i) + "\n";
  auto rows = BindStretchingRows({"eerst", longText, "laatst"});
  auto prepared = report_.Prepare();
  ASSERT_GE(prepared->Pages.size(), 3u);
  // Pages that one memo spills over still get one begin-page call each.
  EXPECT_EQ(beginPages_.size(), prepared->Pages.size());
  const TPageSettings& settings = report_.Template().Page;
  int next = 0;
  std::vector<std::string> all;
  for (const TPreparedPage& page : prepared->Pages) {
    for (const TPreparedItem& item : page.Items) {
      EXPECT_LE(item.Y + item.Height, settings.PageHeight() - settings.MarginBottom + 1e-6);
      for (const std::string& line : item.Lines) {
        all.push_back(line);
        // next advances only when the expected word turns up, so reaching 400 proves that every
        // word was printed and in order.
        if (line == "woord" + std::to_string(next)) ++next;
      }
    }
  }
  EXPECT_EQ(next, words);
  // The first and last words appear once each, so the edges of the long text are not repeated at a
  // page break.
  EXPECT_EQ(std::count(all.begin(), all.end(), "woord0"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "woord399"), 1);
  EXPECT_TRUE(Contains(test::PageLines(prepared->Pages.back()), "laatst"));
}

TEST_F(LayoutTest, HeaderBandIsPrintedAgainWhenAsked) {
  // Bands[2] is the group header that otherwise prints only on page one.
  report_.Template().Bands[2]->ReprintOnNewPage = true;
  auto prepared = report_.Prepare();
  ASSERT_GE(prepared->Pages.size(), 2u);
  for (const TPreparedPage& page : prepared->Pages) EXPECT_TRUE(Contains(test::PageLines(page), "Groep: Klas 3B"));
}

// A source that only the title or the page header reads still starts at its
// first record, also when an earlier report left it at its end.
TEST_F(LayoutTest, SourcesReadOutsideDataBandsStartAtTheirFirstRecord) {
  // The title now reads HEADER and band 1 reads Main, while erasing bands 2 and 3 leaves no data
  // band that walks either source.
  report_.Template().Bands[0]->Objects[0]->Text = "[Titel] [HEADER.Naam]";
  report_.Template().Bands[1]->Objects[0]->Text = "[Main.Naam]";
  report_.Template().Bands.erase(report_.Template().Bands.begin() + 2, report_.Template().Bands.begin() + 4);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Runs Main to its end and moves HEADER past its first record before each Prepare; the second
    // run repeats this after a prepare has already read the sources.
    for (rows_->First(); !rows_->Eof(); rows_->Next()) {
    }
    header_->Next();
    auto prepared = report_.Prepare();
    std::vector<std::string> lines = test::PageLines(prepared->Pages.at(0));
    EXPECT_TRUE(Contains(lines, "Puntenlijst Klas 3B"));
    EXPECT_TRUE(Contains(lines, "Leerling 1"));
  }
}

TEST_F(LayoutTest, EmptyRowsGiveOnePage) {
  // Zero rows still give one page with its footer and summary; no offset is set here, so the page
  // reads "Pagina 1 van 1".
  auto rows = test::MakeRows(0);
  report_.SetDataSource("Main", rows.get());
  auto prepared = report_.Prepare();
  ASSERT_EQ(prepared->Pages.size(), 1u);
  std::vector<std::string> lines = test::PageLines(prepared->Pages[0]);
  EXPECT_TRUE(Contains(lines, "Pagina 1 van 1"));
  EXPECT_TRUE(Contains(lines, "Einde van de lijst"));
  EXPECT_EQ(beginPages_, std::vector<int>{1});
}

// Without room on the page nothing can be laid out; the caller gets an error
// to report instead of pages drawn outside the paper.
TEST_F(LayoutTest, PageWithoutRoomIsRefused) {
  struct TCase {
    const char* Name;
    std::function<void(TPageSettings&)> Change;
    const char* Message;
  };
  const TCase cases[] = {
      {"zero width", [](TPageSettings& p) { p.Width = 0; }, "too small"},
      {"zero height", [](TPageSettings& p) { p.Height = 0; }, "too small"},
      {"side margins cover the width", [](TPageSettings& p) { p.MarginLeft = p.MarginRight = 105; }, "no room"},
      {"margins cover the height", [](TPageSettings& p) { p.MarginTop = 200; p.MarginBottom = 97; }, "no room"},
      {"landscape turns the room away",
       [](TPageSettings& p) {
         // Landscape makes the page 210 high, so margins of 150 and 60 use it up, where in
         // portrait they would leave room.
         p.Orientation = TPageOrientation::Landscape;
         p.MarginTop = 150;
         p.MarginBottom = 60;
       },
       "no room"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The page is reset for each case so that the changes do not pile up.
    report_.Template().Page = TPageSettings();
    c.Change(report_.Template().Page);
    try {
      report_.Prepare();
      ADD_FAILURE() << "prepared";
    } catch (const EReport& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
  report_.Template().Page = TPageSettings();
  report_.Template().Page.Orientation = TPageOrientation::Landscape;
  // Landscape with default margins still prepares, so the refusal comes from the margins and not
  // from the orientation.
  EXPECT_NO_THROW(report_.Prepare());
}

TEST_F(LayoutTest, UnboundSourceOrFailingExpressionRaises) {
  // The name is given in lower case, yet the message names "HEADER": source names are matched
  // regardless of case and reported in upper case.
  report_.SetDataSource("header", nullptr);
  try {
    report_.Prepare();
    ADD_FAILURE() << "prepared";
  } catch (const EReport& e) {
    EXPECT_NE(e.Message().find("Data source \"HEADER\""), std::string::npos) << e.Message();
  }
  report_.SetDataSource("HEADER", header_.get());
  // Main has no Cijfer field, so evaluating the memo throws EReportExpression.
  report_.Template().Bands[3]->Objects[1]->Text = "[Main.Cijfer]";
  EXPECT_THROW(report_.Prepare(), EReportExpression);
  // Lower-case source and field names still resolve.
  report_.Template().Bands[3]->Objects[1]->Text = "[main.punt]";
  EXPECT_NO_THROW(report_.Prepare());
}

}  // namespace
}  // namespace notilo
