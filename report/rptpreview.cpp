/*
 * Shows prepared report pages in a scroll area. UpdateLayout turns the page sizes in millimetres
 * and the zoom into page rectangles in content pixels (pageRects_) and sets the scroll ranges;
 * paintEvent shifts those rectangles by the scroll bar values and draws each visible page through
 * RenderPage, scaled by zoom_. New reports, zoom changes and resizes all rerun UpdateLayout, then
 * scroll back to a page, because every rectangle moves. FindText keeps its last hit in hit_, which
 * paintEvent passes on so that item is drawn highlighted, and Print hands the pages to
 * RenderReport on a printer kept between prints.
 */
#include "report/rptpreview.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace notilo {

namespace {

// Not scaled by the zoom, so gaps look the same at every zoom.
constexpr double kGap = 12;  // pixels around and between pages
// These bounds hold in every mode, so a fitting mode in a tiny viewport still stops at 5%.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 10;

}  // namespace

TReportPreview::TReportPreview(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
}

TReportPreview::~TReportPreview() = default;

// The old hit indexes items of the old report, so it is cleared; the layout must exist before
// SetCurrentPage, which reads pageRects_.
void TReportPreview::SetReport(std::unique_ptr<TPreparedReport> report) {
  report_ = std::move(report);
  hit_ = {};
  UpdateLayout();
  SetCurrentPage(1);
}

int TReportPreview::PageCount() const { return report_ ? static_cast<int>(report_->Pages.size()) : 0; }

// The horizontal dpi serves both axes: at 96 dpi and zoom 1 this is about 3.78 pixels per
// millimetre, so a 210 mm page is about 794 pixels wide.
double TReportPreview::PixelsPerMm() const { return zoom_ * logicalDpiX() / 25.4; }

// The current page is read before UpdateLayout moves the rectangles; in the fitting modes
// UpdateLayout overwrites the zoom passed here.
void TReportPreview::SetMode(TZoomMode mode, double zoom) {
  mode_ = mode;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  int page = CurrentPage();
  UpdateLayout();
  SetCurrentPage(page);
  emit ZoomChanged(ZoomPercent());
}

void TReportPreview::SetZoomPercent(int percent) { SetMode(TZoomMode::Percent, percent / 100.0); }

void TReportPreview::FitPageWidth() { SetMode(TZoomMode::PageWidth, zoom_); }

void TReportPreview::ShowWholePage() { SetMode(TZoomMode::WholePage, zoom_); }

void TReportPreview::ShowTwoPages() { SetMode(TZoomMode::TwoPages, zoom_); }

int TReportPreview::ZoomPercent() const { return static_cast<int>(std::lround(zoom_ * 100)); }

// Emptying pageRects_ first makes CurrentPage return 0 and SetCurrentPage do nothing when there
// are no pages.
void TReportPreview::UpdateLayout() {
  pageRects_.clear();
  if (!report_ || report_->Pages.empty()) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    viewport()->update();
    return;
  }
  double widest = 0;
  double tallest = 0;
  for (const TPreparedPage& page : report_->Pages) {
    widest = std::max(widest, page.Width);
    tallest = std::max(tallest, page.Height);
  }
  double mmToPixels = logicalDpiX() / 25.4;
  double viewWidth = viewport()->width();
  double viewHeight = viewport()->height();
  int columns = mode_ == TZoomMode::TwoPages ? 2 : 1;
  // For an 800 pixel wide view, one column and a 210 mm page at 96 dpi: (800 - 24) / 793.7 ≈ 0.98;
  // with two columns (800 - 36) / 1587.4 ≈ 0.48.
  double fitWidth = (viewWidth - (columns + 1) * kGap) / (columns * widest * mmToPixels);
  double fitHeight = (viewHeight - 2 * kGap) / (tallest * mmToPixels);
  if (mode_ == TZoomMode::PageWidth) zoom_ = fitWidth;
  // The smaller fit makes the widest and the tallest page both fit at once.
  if (mode_ == TZoomMode::WholePage || mode_ == TZoomMode::TwoPages) zoom_ = std::min(fitWidth, fitHeight);
  // Pages without size leave nothing to fit.
  if (!std::isfinite(zoom_)) zoom_ = 1;
  zoom_ = std::clamp(zoom_, kMinZoom, kMaxZoom);

  double scale = PixelsPerMm();
  double contentWidth = 0;
  double y = kGap;
  const auto& pages = report_->Pages;
  // Pages go in rows of `columns`; with two columns and an odd count the last row holds one page.
  for (size_t first = 0; first < pages.size(); first += columns) {
    size_t last = std::min(pages.size(), first + columns);
    // Only the gaps between the pages of a row; the outer gaps are added to contentWidth below.
    double rowWidth = kGap * static_cast<double>(last - first - 1);
    double rowHeight = 0;
    for (size_t i = first; i < last; ++i) {
      rowWidth += pages[i].Width * scale;
      rowHeight = std::max(rowHeight, pages[i].Height * scale);
    }
    // A row narrower than the view is centred; a wider one starts at the left gap and needs
    // horizontal scrolling.
    double x = std::max(kGap, (viewWidth - rowWidth) / 2);
    for (size_t i = first; i < last; ++i) {
      pageRects_.emplace_back(x, y, pages[i].Width * scale, pages[i].Height * scale);
      x += pages[i].Width * scale + kGap;
    }
    contentWidth = std::max(contentWidth, rowWidth + 2 * kGap);
    y += rowHeight + kGap;
  }
  // Scrolling ends where the end of the content reaches the edge of the view.
  horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(contentWidth - viewWidth))));
  horizontalScrollBar()->setPageStep(static_cast<int>(viewWidth));
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(y - viewHeight))));
  verticalScrollBar()->setPageStep(static_cast<int>(viewHeight));
  // Twenty pixels per step at 100%, one pixel at the minimum zoom.
  verticalScrollBar()->setSingleStep(static_cast<int>(20 * zoom_));
  viewport()->update();
}

// Only the vertical position counts: the first page whose bottom lies more than a gap below the
// top of the view, so a page scrolled up to its last few pixels no longer counts.
int TReportPreview::CurrentPage() const {
  if (pageRects_.empty()) return 0;
  double top = verticalScrollBar()->value();
  for (size_t i = 0; i < pageRects_.size(); ++i) {
    if (pageRects_[i].bottom() > top + kGap) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(pageRects_.size());
}

// Out-of-range numbers, among them the 0 that CurrentPage gives without pages, are ignored; the
// page's top gap is put at the top of the view.
void TReportPreview::SetCurrentPage(int page) {
  if (page < 1 || page > static_cast<int>(pageRects_.size())) return;
  ScrollTo(pageRects_[page - 1].top() - kGap);
}

void TReportPreview::ScrollTo(double y) {
  verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
  viewport()->update();
}

bool TReportPreview::FindText(const QString& text) {
  if (!report_ || report_->Pages.empty() || text.isEmpty()) return false;
  // Another text restarts the search from the first item of the first page.
  if (text.compare(lastSearch_, Qt::CaseInsensitive) != 0) hit_ = {};
  lastSearch_ = text;
  const auto& pages = report_->Pages;
  int pageCount = static_cast<int>(pages.size());
  // A negative page marks that no hit exists, so the search starts at item 0 of page 0.
  int startPage = hit_.Page < 0 ? 0 : hit_.Page;
  int startItem = hit_.Page < 0 ? 0 : hit_.Item + 1;
  // Takes pageCount + 1 steps so the start page is visited twice: first after the hit, last up to
  // and including the hit itself, so a single occurrence is found again. With three pages and a
  // hit on page 1, item 4: page 1 from item 5, page 2, page 0, then page 1 items 0 to 4.
  for (int step = 0; step <= pageCount; ++step) {
    int page = (startPage + step) % pageCount;
    const auto& items = pages[page].Items;
    int first = step == 0 ? startItem : 0;
    int last = step == pageCount ? std::min(startItem, static_cast<int>(items.size())) : static_cast<int>(items.size());
    for (int item = first; item < last; ++item) {
      QString joined;
      // The lines are joined with spaces, so a phrase broken over two lines still matches.
      for (const std::string& line : items[item].Lines) joined += QString::fromStdString(line) + QLatin1Char(' ');
      if (!joined.contains(text, Qt::CaseInsensitive)) continue;
      hit_ = {page, item};
      // Converts the item's millimetre position to content pixels, the same units as the scroll
      // value.
      double itemTop = pageRects_[page].top() + items[item].Y * PixelsPerMm();
      double visibleTop = verticalScrollBar()->value();
      // Scrolls only when the item's top is above the view or in its bottom band, then puts it a
      // third of the way down.
      if (itemTop < visibleTop || itemTop > visibleTop + viewport()->height() - 2 * kGap) {
        ScrollTo(itemTop - viewport()->height() / 3.0);
      }
      viewport()->update();
      return true;
    }
  }
  // Without a match the highlight goes and the next search starts over.
  hit_ = {};
  viewport()->update();
  return false;
}

void TReportPreview::SetPopupMenu(QMenu* menu) { menu_ = menu; }

QPrinter& TReportPreview::Printer() {
  // Created on first use at high resolution; kept so the choices made in the dialog persist.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void TReportPreview::Print() {
  if (!report_) return;
  try {
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, PageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    bool range = printer.printRange() == QPrinter::PageRange;
    // When no page range is chosen, 0 and 0 make RenderReport print all pages.
    RenderReport(*report_, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, tr("Afdrukken"), QString::fromStdString(e.what()));
  }
}

void TReportPreview::Find() {
  bool ok = false;
  QString text = QInputDialog::getText(this, tr("Zoeken"), tr("Tekst:"), QLineEdit::Normal, lastSearch_, &ok);
  if (!ok || text.isEmpty()) return;
  if (!FindText(text)) QMessageBox::information(this, tr("Zoeken"), tr("Tekst \"%1\" niet gevonden.").arg(text));
}

// The offset moves content coordinates to viewport coordinates; the translation and the zoom
// scale, together with the screen dpi given to RenderPage, give PixelsPerMm, the scale that
// pageRects_ were built with.
void TReportPreview::paintEvent(QPaintEvent*) {
  if (!report_) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  QRectF visible(-offset, QSizeF(viewport()->size()));
  for (size_t i = 0; i < pageRects_.size(); ++i) {
    const QRectF& rect = pageRects_[i];
    // Enlarged by the shadow, which is drawn three pixels down and to the right.
    if (!rect.adjusted(0, 0, 4, 4).intersects(visible)) continue;
    QRectF shown = rect.translated(offset);
    painter.fillRect(shown.translated(3, 3), QColor(0, 0, 0, 90));
    painter.fillRect(shown, Qt::white);
    painter.save();
    painter.setClipRect(shown);
    painter.translate(shown.topLeft());
    painter.scale(zoom_, zoom_);
    RenderPage(painter, report_->Pages[i], logicalDpiX(), logicalDpiY(),
               hit_.Page == static_cast<int>(i) ? hit_.Item : -1);
    painter.restore();
  }
}

// A fitting mode's zoom follows the viewport size, so the percentage is compared and only a change
// is signalled.
void TReportPreview::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  int percent = ZoomPercent();
  int page = CurrentPage();
  UpdateLayout();
  SetCurrentPage(page);
  if (ZoomPercent() != percent) emit ZoomChanged(ZoomPercent());
}

void TReportPreview::contextMenuEvent(QContextMenuEvent* event) {
  // menu_ is a QPointer, so a menu deleted elsewhere reads as null and is skipped.
  if (menu_) menu_->popup(event->globalPos());
}

}  // namespace notilo
