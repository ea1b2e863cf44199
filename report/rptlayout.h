#pragma once
// Preparation: lays a template out over pages with the data of its sources.
// The prepared pages hold final texts, already broken into lines, at page
// positions in millimetres, so that preview, printer and PDF show the same.
#include <QFont>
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

// Raises EReport (EReportExpression for expressions) when a band refers to a
// link that is not bound or an expression fails; nothing is returned then.
std::unique_ptr<TPreparedReport> PrepareReport(TReportTemplate& reportTemplate, const TReportDataLinks& links,
                                               const TBeginPageHandler& onBeginPage);

QFont ToQFont(const TReportFont& font);

}  // namespace notilo
