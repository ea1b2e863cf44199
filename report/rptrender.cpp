/*
 * Draws prepared pages with QPainter. RenderPage turns the millimetre positions of lines,
 * rectangles and text items into device pixels using the dpi it is given; the preview calls it
 * with its own scaled painter. RenderReport opens one painter on a paged device such as a printer
 * or PDF writer, gives each page its paper size and orientation, and calls RenderPage for each
 * page in the range. ExportReportPdf runs RenderReport on a PDF writer through a QSaveFile, so the
 * target file is replaced only by a complete document.
 */
#include "report/rptrender.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace notilo {

namespace {

constexpr double kMmPerInch = 25.4;

// Page sizes are stored as oriented, so a landscape page is swapped back to paper size: 297 × 210
// mm becomes 210 × 297 mm paper with landscape orientation.
QPageLayout LayoutOf(const TPreparedPage& page) {
  bool portrait = page.Orientation == TPageOrientation::Portrait;
  QSizeF paper = portrait ? QSizeF(page.Width, page.Height) : QSizeF(page.Height, page.Width);
  // Full-page mode puts the origin at the paper's corner whatever margins a printer keeps.
  QPageLayout layout(QPageSize(paper, QPageSize::Millimeter), portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  layout.setMode(QPageLayout::FullPageMode);
  return layout;
}

}  // namespace

// Separate x and y factors allow devices with different horizontal and vertical dpi; a
// highlightItem of -1 marks nothing, and the outer save and restore leave the caller's painter
// state unchanged.
void RenderPage(QPainter& painter, const TPreparedPage& page, double dpiX, double dpiY, int highlightItem) {
  auto px = [dpiX](double mm) { return mm * dpiX / kMmPerInch; };
  auto py = [dpiY](double mm) { return mm * dpiY / kMmPerInch; };
  auto rectOf = [&](const TPreparedItem& item) {
    return QRectF(px(item.X), py(item.Y), px(item.Width), py(item.Height));
  };
  painter.save();
  for (size_t index = 0; index < page.Items.size(); ++index) {
    const TPreparedItem& item = page.Items[index];
    QRectF rect = rectOf(item);
    if (item.Kind == TPreparedKind::Line) {
      painter.setPen(QPen(Qt::black, px(item.LineWidth)));
      painter.drawLine(rect.topLeft(), rect.bottomRight());
      continue;
    }
    if (item.Kind == TPreparedKind::Rectangle) {
      painter.setPen(QPen(Qt::black, px(item.LineWidth)));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect);
      continue;
    }
    // Filled before the text so the text stays readable on top.
    if (static_cast<int>(index) == highlightItem) painter.fillRect(rect, QColor(255, 230, 0));
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(Qt::black);
    painter.setFont(ToQFont(item.Font));
    QFontMetricsF metrics(painter.font(), painter.device());
    // Positions are worked out in millimetres: for a 10 mm item with two 4 mm lines, centring puts
    // the first line's top 1 mm down; top and bottom alignment keep the padding, centring ignores
    // it.
    double textHeight = static_cast<double>(item.Lines.size()) * item.LineHeight;
    double top = item.Y + kMemoPadding;
    if (item.VAlign == TVertAlign::Center) top = item.Y + (item.Height - textHeight) / 2;
    if (item.VAlign == TVertAlign::Bottom) top = item.Y + item.Height - kMemoPadding - textHeight;
    // A line wider than this gets a negative alignment offset; the clip cuts off what sticks out.
    double available = px(item.Width - 2 * kMemoPadding);
    // The metrics belong to the painter's device, so the ascent is in that device's pixels and is
    // added after the conversion below.
    const double ascent = LineAscent(metrics, py(item.LineHeight));
    for (size_t i = 0; i < item.Lines.size(); ++i) {
      QString line = QString::fromStdString(item.Lines[i]);
      double x = px(item.X + kMemoPadding);
      double width = metrics.horizontalAdvance(line);
      if (item.HAlign == THorzAlign::Center) x += (available - width) / 2;
      if (item.HAlign == THorzAlign::Right) x += available - width;
      double baseline = py(top + static_cast<double>(i) * item.LineHeight) + ascent;
      painter.drawText(QPointF(x, baseline), line);
    }
    painter.restore();
    // Drawn after the restore, so the clip no longer cuts off half of the frame's pen width.
    if (item.Frame.Any()) {
      painter.setPen(QPen(Qt::black, px(item.Frame.Width)));
      if (item.Frame.Left) painter.drawLine(rect.topLeft(), rect.bottomLeft());
      if (item.Frame.Top) painter.drawLine(rect.topLeft(), rect.topRight());
      if (item.Frame.Right) painter.drawLine(rect.topRight(), rect.bottomRight());
      if (item.Frame.Bottom) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
  }
  painter.restore();
}

// A fromPage or toPage of 0 or less stands for the first or last page; toPage is capped at the
// page count, and an empty report or a start past the end returns without painting.
void RenderReport(const TPreparedReport& report, QPagedPaintDevice& device, int fromPage, int toPage,
                  TRenderHighlight highlight) {
  int count = static_cast<int>(report.Pages.size());
  int first = fromPage > 0 ? fromPage : 1;
  int last = toPage > 0 ? std::min(toPage, count) : count;
  if (first > last) return;
  // The first page's layout is set before painting begins; later pages change it only between
  // pages.
  device.setPageLayout(LayoutOf(report.Pages[first - 1]));
  QPainter painter;
  if (!painter.begin(&device)) throw EReport("Cannot start printing");
  for (int number = first; number <= last; ++number) {
    const TPreparedPage& page = report.Pages[number - 1];
    if (number > first) {
      // Printers keep one page layout per job; only a change is passed on.
      QPageLayout layout = LayoutOf(page);
      if (!layout.isEquivalentTo(device.pageLayout())) device.setPageLayout(layout);
      device.newPage();
    }
    RenderPage(painter, page, device.logicalDpiX(), device.logicalDpiY(),
               highlight.Page == number - 1 ? highlight.Item : -1);
  }
  painter.end();
}

void ExportReportPdf(const TPreparedReport& report, const std::string& path, const std::string& title) {
  // A PDF writer that never paints leaves an empty file, which no reader opens.
  if (report.Pages.empty()) throw EReport("Cannot write \"" + path + "\": the report has no pages");
  // Writes go to a temporary file; if RenderReport throws before commit, the target file stays as
  // it was.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    throw EReport("Cannot write \"" + path + "\": " + file.errorString().toStdString());
  }
  {
    QPdfWriter writer(&file);
    writer.setTitle(QString::fromStdString(title));
    writer.setCreator(QStringLiteral("Notiloje"));
    RenderReport(report, writer);
  }
  if (!file.commit()) throw EReport("Cannot write \"" + path + "\": " + file.errorString().toStdString());
}

}  // namespace notilo
