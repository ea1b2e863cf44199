#pragma once
// Preparation: lays a template out over pages with the data of its sources.
// The prepared pages hold final texts, already broken into lines, at page
// positions in millimetres, so that preview, printer and PDF show the same.
#include <QFont>
#include <QFontMetricsF>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/rptdata.h"
#include "report/rpttemplate.h"

namespace notilo {

enum class TPreparedKind { Text, Line, Rectangle };

struct TPreparedItem {
  TPreparedKind Kind = TPreparedKind::Text;
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  std::vector<std::string> Lines;  // text items
  double LineHeight = 0;
  TReportFont Font;
  THorzAlign HAlign = THorzAlign::Left;
  TVertAlign VAlign = TVertAlign::Top;
  TReportFrame Frame;
  double LineWidth = 0.2;  // lines and rectangles
};

struct TPreparedPage {
  double Width = 210;  // as oriented
  double Height = 297;
  TPageOrientation Orientation = TPageOrientation::Portrait;
  std::vector<TPreparedItem> Items;
};

struct TPreparedReport {
  std::vector<TPreparedPage> Pages;
};

// Data sources by link name; names are compared ignoring ASCII case.
using TReportDataLinks = std::map<std::string, TReportDataSource*>;
// Called once for each new page, numbered from 1, before anything is laid out
// on it; fonts of the template's memos may be changed there.
using TBeginPageHandler = std::function<void(int pageNumber)>;

// Horizontal padding inside a memo's frame, in millimetres.
constexpr double kMemoPadding = 0.5;
// At most this many times a font's size from one line of a memo to the next.
// Some fonts (Nimbus Sans, which desktops give for Helvetica) declare a line
// spacing far beyond what their glyphs need; laid out with it, a print that
// fits in any other font no longer fits its page.
constexpr double kMaxLineSpacing = 1.2;
// Where a line's baseline lies below its top, in the metrics' units, for
// lines `lineHeight` apart: the font's ascent, shortened in proportion where
// the line spacing was capped.
double LineAscent(const QFontMetricsF& metrics, double lineHeight);

// Raises EReport (EReportExpression for expressions) when a band refers to a
// link that is not bound or an expression fails; nothing is returned then.
std::unique_ptr<TPreparedReport> PrepareReport(TReportTemplate& reportTemplate, const TReportDataLinks& links,
                                               const TBeginPageHandler& onBeginPage);

QFont ToQFont(const TReportFont& font);

}  // namespace notilo
