/*
 * Implements a grid that stores only column widths and row heights. Their running sums
 * (colStarts_, rowStarts_) are rebuilt lazily whenever positionsStale_ is set, and CellRect,
 * MouseToCell, the scroll bar ranges and painting all read them. The scroll bar values are the
 * pixel offsets of the scrolling part, while fixed columns and rows keep their absolute positions.
 * Each cell is painted through the prepare-canvas and draw-cell callbacks, and grid lines are
 * gathered and drawn once per block. Keys and mouse change the current cell only through MoveTo,
 * which emits currentChanged. Text sizes and laid-out texts are cached per string and dropped on a
 * font change.
 */
#include "ui/punten/drawgrid.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>

#include "ui/common/guard.h"

namespace notilo {

namespace {

// How close to a column's right edge the mouse starts resizing it.
constexpr int kSizingMargin = 3;
// The narrowest width a mouse drag gives a column; SetColWidths itself accepts widths down to
// zero.
constexpr int kMinColWidth = 4;

// Dropping carriage returns makes "\r\n" break a line exactly as "\n" does.
QString CellText(const std::string& text) {
  QString result = QString::fromStdString(text);
  result.remove(QLatin1Char('\r'));
  return result;
}

}  // namespace

// ---------------------------------------------------------------- canvas

void TGridCanvas::FillRect(const QRect& rect) { painter_->fillRect(rect, BrushColor); }

// Empty text draws nothing at all, so an Opaque style does not fill the rectangle either.
void TGridCanvas::TextRect(const QRect& rect, int x, int y, const std::string& text, const TTextStyle& style) {
  if (text.empty()) return;
  QRect target = rect;
  // Only left-aligned text starts at x and only top-laid text at y; right, centred or bottom text
  // stays placed within the whole rectangle.
  if (style.Alignment & Qt::AlignLeft) target.setLeft(x);
  if (style.Layout & Qt::AlignTop) target.setTop(y);
  int flags = static_cast<int>(style.Alignment | style.Layout);
  if (style.SingleLine) flags |= Qt::TextSingleLine;
  if (style.Wordbreak) flags |= Qt::TextWordWrap;
  if (!style.Clipping) flags |= Qt::TextDontClip;
  const QPen pen = painter_->pen();
  // The opaque fill covers the full rectangle, not only the part moved by x and y.
  if (style.Opaque) painter_->fillRect(rect, BrushColor);
  painter_->setPen(FontColor);
  // The cached layout is drawn without a clip or wrapping. It is therefore used only when the
  // style asks for neither and the text has a single line; everything else goes through drawText
  // with the flags.
  if (grid_ != nullptr && !style.Wordbreak && !style.Clipping && text.find_first_of("\r\n") == std::string::npos) {
    // Placed as the text layout would place it: the line's box aligned in the rectangle.
    const QStaticText& laidOut = grid_->LaidOutText(text);
    const QSizeF size = laidOut.size();
    qreal left = target.left();
    // For a 60-pixel target and a 40-pixel text, right alignment starts at left + 20 and centring
    // at left + 10.
    if (style.Alignment & Qt::AlignRight)
      left = target.left() + target.width() - size.width();
    else if (style.Alignment & Qt::AlignHCenter)
      left = target.left() + (target.width() - size.width()) / 2;
    qreal top = target.top();
    if (style.Layout & Qt::AlignBottom)
      top = target.top() + target.height() - size.height();
    else if (style.Layout & Qt::AlignVCenter)
      top = target.top() + (target.height() - size.height()) / 2;
    painter_->drawStaticText(QPointF(left, top), laidOut);
  } else {
    QString shown = CellText(text);
    if (style.SingleLine) shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter_->drawText(target, flags, shown);
  }
  // The caller's pen is put back, so FontColor only affects this text.
  painter_->setPen(pen);
}

void TGridCanvas::Line(int x1, int y1, int x2, int y2) {
  // Saving and restoring keeps the width and flat cap from leaking into later drawing. The flat
  // cap makes a line end exactly at its end points.
  painter_->save();
  QPen pen(PenColor);
  pen.setWidth(PenWidth);
  pen.setCapStyle(Qt::FlatCap);
  painter_->setPen(pen);
  painter_->drawLine(x1, y1, x2, y2);
  painter_->restore();
}

// ---------------------------------------------------------------- grid

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without a pressed button, move events only arrive with tracking on; hover signals and the
  // sizing cursor depend on them.
  viewport()->setMouseTracking(true);
  // paintEvent covers every dirty pixel, the cells plus the area beyond them, so Qt does not have
  // to clear the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
  // Thumb tracking: the cells follow the thumb while it is dragged.
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
}

TDrawGrid::~TDrawGrid() = default;

QSize TDrawGrid::sizeHint() const { return {400, 300}; }

// With one fixed column and five columns, a col_ of -1 becomes 1 and a col_ of 7 becomes 4. No
// currentChanged is emitted for this adjustment.
void TDrawGrid::normalizeCurrent() {
  if (ColCount() <= fixedCols_ || RowCount() <= fixedRows_) {
    col_ = -1;
    row_ = -1;
    return;
  }
  col_ = std::clamp(col_ < 0 ? fixedCols_ : col_, fixedCols_, ColCount() - 1);
  row_ = std::clamp(row_ < 0 ? fixedRows_ : row_, fixedRows_, RowCount() - 1);
}

void TDrawGrid::SetColCount(int count) {
  // Added columns get the default width that is current at this moment; a negative count empties
  // the grid.
  colWidths_.resize(static_cast<size_t>(std::max(count, 0)), defaultColWidth_);
  positionsStale_ = true;
  normalizeCurrent();
  updateScrollBars();
  viewport()->update();
}

void TDrawGrid::SetRowCount(int count) {
  rowHeights_.resize(static_cast<size_t>(std::max(count, 0)), defaultRowHeight_);
  positionsStale_ = true;
  normalizeCurrent();
  updateScrollBars();
  viewport()->update();
}

void TDrawGrid::SetFixedCols(int count) {
  fixedCols_ = std::max(count, 0);
  normalizeCurrent();
  updateScrollBars();
  viewport()->update();
}

void TDrawGrid::SetFixedRows(int count) {
  fixedRows_ = std::max(count, 0);
  normalizeCurrent();
  updateScrollBars();
  viewport()->update();
}

// When the default goes from 20 to 24, a row at 20 becomes 24 and a row at 30 stays 30. A row
// explicitly set to 20 cannot be told apart and follows as well.
void TDrawGrid::SetDefaultRowHeight(int height) {
  // Rows that kept the old default follow the new one.
  for (int& h : rowHeights_)
    if (h == defaultRowHeight_) h = height;
  defaultRowHeight_ = height;
  positionsStale_ = true;
  updateScrollBars();
  viewport()->update();
}

int TDrawGrid::ColWidths(int col) const {
  return col >= 0 && col < ColCount() ? colWidths_[static_cast<size_t>(col)] : 0;
}

void TDrawGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  width = std::max(width, 0);
  // An unchanged width skips the relayout and the repaint.
  if (colWidths_[static_cast<size_t>(col)] == width) return;
  colWidths_[static_cast<size_t>(col)] = width;
  positionsStale_ = true;
  updateScrollBars();
  viewport()->update();
}

int TDrawGrid::RowHeights(int row) const {
  return row >= 0 && row < RowCount() ? rowHeights_[static_cast<size_t>(row)] : 0;
}

void TDrawGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= RowCount()) return;
  height = std::max(height, 0);
  if (rowHeights_[static_cast<size_t>(row)] == height) return;
  rowHeights_[static_cast<size_t>(row)] = height;
  positionsStale_ = true;
  updateScrollBars();
  viewport()->update();
}

void TDrawGrid::DeleteCol(int col) {
  if (col < 0 || col >= ColCount()) return;
  colWidths_.erase(colWidths_.begin() + col);
  positionsStale_ = true;
  normalizeCurrent();
  updateScrollBars();
  viewport()->update();
}

void TDrawGrid::InsertCol(int col) {
  // A `col` equal to the column count is allowed and appends the column.
  if (col < 0 || col > ColCount()) return;
  colWidths_.insert(colWidths_.begin() + col, defaultColWidth_);
  positionsStale_ = true;
  normalizeCurrent();
  updateScrollBars();
  viewport()->update();
}

// Clamping means that moving past an edge leaves the current cell at that edge; for example, Left
// in the first scrolling column keeps col_.
void TDrawGrid::MoveTo(int col, int row) {
  if (ColCount() <= fixedCols_ || RowCount() <= fixedRows_) return;
  col = std::clamp(col, fixedCols_, ColCount() - 1);
  row = std::clamp(row, fixedRows_, RowCount() - 1);
  const int previousCol = col_;
  const int previousRow = row_;
  col_ = col;
  row_ = row;
  scrollIntoView(col, row);
  // Moving to the cell that is already current still scrolls it into view but emits nothing.
  if (previousCol == col && previousRow == row) return;
  if (hasFocus()) {
    InvalidateCell(previousCol, previousRow);
    InvalidateCell(col, row);
  }
  emit currentChanged(previousCol, previousRow, col, row);
}

// Widths {10, 20, 30} give starts {0, 10, 30, 60}, so starts[i] is the left edge of column i and
// back() is the total width. The cache is mutable because const queries rebuild it.
void TDrawGrid::updatePositions() const {
  if (!positionsStale_) return;
  colStarts_.assign(colWidths_.size() + 1, 0);
  for (size_t i = 0; i < colWidths_.size(); ++i) colStarts_[i + 1] = colStarts_[i] + colWidths_[i];
  rowStarts_.assign(rowHeights_.size() + 1, 0);
  for (size_t i = 0; i < rowHeights_.size(); ++i) rowStarts_[i + 1] = rowStarts_[i] + rowHeights_[i];
  positionsStale_ = false;
}

int TDrawGrid::fixedWidth() const {
  updatePositions();
  // The min guards against more fixed columns than exist. With 2 fixed columns of widths {10, 20,
  // 30} the result is 30.
  return colStarts_[static_cast<size_t>(std::min(fixedCols_, ColCount()))];
}

int TDrawGrid::fixedHeight() const {
  updatePositions();
  return rowStarts_[static_cast<size_t>(std::min(fixedRows_, RowCount()))];
}

int TDrawGrid::HorzOffset() const { return horizontalScrollBar()->value(); }
int TDrawGrid::VertOffset() const { return verticalScrollBar()->value(); }

// The range is the scrolling extent minus the visible page. With a total width of 1000, a fixed
// width of 100 and a 500-pixel viewport, the extent is 900, the page 400 and the range 0..500. The
// page step never drops below 1.
void TDrawGrid::updateScrollBars() {
  updatePositions();
  const QSize area = viewport()->size();
  const int scrollWidth = colStarts_.back() - fixedWidth();
  const int scrollHeight = rowStarts_.back() - fixedHeight();
  const int pageWidth = std::max(area.width() - fixedWidth(), 0);
  const int pageHeight = std::max(area.height() - fixedHeight(), 0);
  horizontalScrollBar()->setRange(0, std::max(scrollWidth - pageWidth, 0));
  horizontalScrollBar()->setPageStep(std::max(pageWidth, 1));
  verticalScrollBar()->setRange(0, std::max(scrollHeight - pageHeight, 0));
  verticalScrollBar()->setPageStep(std::max(pageHeight, 1));
}

QRect TDrawGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
  updatePositions();
  int x = colStarts_[static_cast<size_t>(col)];
  int y = rowStarts_[static_cast<size_t>(row)];
  // Fixed columns and rows ignore the offsets; only scrolling cells shift.
  if (col >= fixedCols_) x -= HorzOffset();
  if (row >= fixedRows_) y -= VertOffset();
  return {x, y, colWidths_[static_cast<size_t>(col)], rowHeights_[static_cast<size_t>(row)]};
}

// With starts {0, 10, 30, 60}: pos 10 gives 1, pos 60 gives 3 (equal to ColCount, so callers
// reject it), and pos -1 gives -1.
int TDrawGrid::indexAt(const std::vector<int>& starts, int pos) {
  // starts[i] is where cell i begins; the cell holding pos is the last start <= pos.
  auto it = std::upper_bound(starts.begin(), starts.end(), pos);
  return static_cast<int>(it - starts.begin()) - 1;
}

bool TDrawGrid::MouseToCell(const QPoint& point, int& col, int& row) const {
  col = -1;
  row = -1;
  updatePositions();
  if (point.x() < 0 || point.y() < 0) return false;
  const int fw = fixedWidth();
  const int fh = fixedHeight();
  // A point inside the fixed area is already an absolute position; elsewhere the scroll offset
  // turns it into one.
  const int x = point.x() < fw ? point.x() : point.x() + HorzOffset();
  const int y = point.y() < fh ? point.y() : point.y() + VertOffset();
  const int c = indexAt(colStarts_, x);
  const int r = indexAt(rowStarts_, y);
  if (c < 0 || c >= ColCount() || r < 0 || r >= RowCount()) return false;
  col = c;
  row = r;
  return true;
}

void TDrawGrid::InvalidateCell(int col, int row) {
  const QRect rect = CellRect(col, row);
  if (!rect.isEmpty()) viewport()->update(rect);
}

// The whole viewport height of the column's strip is repainted, including its fixed rows.
void TDrawGrid::InvalidateCol(int col) {
  if (col < 0 || col >= ColCount() || RowCount() == 0) return;
  const QRect first = CellRect(col, 0);
  viewport()->update(QRect(first.left(), 0, first.width(), viewport()->height()));
}

void TDrawGrid::InvalidateGrid() { viewport()->update(); }

namespace {

constexpr size_t kMaxMeasuredTexts = 8192;

template <class TMeasure>
int Measured(std::unordered_map<std::string, int>& cache, const std::string& text, TMeasure measure) {
  if (auto it = cache.find(text); it != cache.end()) return it->second;
  // When a cache reaches this size it is emptied completely rather than trimmed, which keeps
  // memory bounded at the cost of measuring again.
  if (cache.size() >= kMaxMeasuredTexts) cache.clear();
  const int size = measure();
  cache.emplace(text, size);
  return size;
}

}  // namespace

int TDrawGrid::TextWidth(const std::string& text) const {
  return Measured(textWidths_, text, [&] { return fontMetrics().horizontalAdvance(CellText(text)); });
}

int TDrawGrid::TextHeight(const std::string& text) const {
  return Measured(textHeights_, text, [&] { return fontMetrics().boundingRect(QRect(), 0, CellText(text)).height(); });
}

// The texts are prepared with the viewport's font. References stay valid while more texts are
// added, because unordered_map nodes do not move, but clearing at the cap or on a font change
// invalidates every earlier reference.
const QStaticText& TDrawGrid::LaidOutText(const std::string& text) const {
  if (auto it = laidOut_.find(text); it != laidOut_.end()) return it->second;
  if (laidOut_.size() >= kMaxMeasuredTexts) laidOut_.clear();
  QStaticText laidOut(QString::fromStdString(text));
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.prepare(QTransform(), viewport()->font());
  return laidOut_.emplace(text, std::move(laidOut)).first->second;
}

void TDrawGrid::changeEvent(QEvent* event) {
  // Every cache keyed by text depends on the font, so all of them are emptied to force measuring
  // again.
  if (event->type() == QEvent::FontChange) {
    textWidths_.clear();
    textHeights_.clear();
    laidOut_.clear();
  }
  QAbstractScrollArea::changeEvent(event);
}

void TDrawGrid::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  // Clearing the hint hides a tooltip already on screen; a new non-empty hint only appears at the
  // next tooltip event.
  if (hint_.empty()) QToolTip::hideText();
}

// With a fixed width of 100 and a 500-pixel viewport, a cell starting at x 80 scrolls back by 20,
// and a cell whose right pixel is at 520 scrolls forward by 21. A cell wider than the page is
// never scrolled forward.
void TDrawGrid::scrollIntoView(int col, int row) {
  const QRect rect = CellRect(col, row);
  if (rect.isEmpty()) return;
  const QSize area = viewport()->size();
  if (col >= fixedCols_) {
    const int left = fixedWidth();
    if (rect.left() < left)
      horizontalScrollBar()->setValue(HorzOffset() - (left - rect.left()));
    else if (rect.right() >= area.width() && rect.width() <= area.width() - left)
      horizontalScrollBar()->setValue(HorzOffset() + rect.right() - area.width() + 1);
  }
  if (row >= fixedRows_) {
    const int top = fixedHeight();
    if (rect.top() < top)
      verticalScrollBar()->setValue(VertOffset() - (top - rect.top()));
    else if (rect.bottom() >= area.height() && rect.height() <= area.height() - top)
      verticalScrollBar()->setValue(VertOffset() + rect.bottom() - area.height() + 1);
  }
}

void TDrawGrid::drawCell(QPainter& painter, int col, int row, const QRect& rect, std::vector<QLine>& lines) {
  TGridDrawState state = 0;
  // Cells in a fixed row or column get gdFixed. The current cell gets gdSelected, plus gdFocused
  // only while the grid has focus.
  if (col < fixedCols_ || row < fixedRows_) state |= gdFixed;
  if (col == col_ && row == row_) state |= gdSelected | (hasFocus() ? gdFocused : 0);
  TGridCanvas canvas(&painter, this);
  canvas.BrushColor = palette().color(QPalette::Base);
  canvas.FontColor = palette().color(QPalette::Text);
  canvas.PenColor = canvas.FontColor;
  // The prepare callback can change the default palette colours before the cell is drawn; without
  // a draw callback the cell is just filled with the brush.
  if (onPrepareCanvas_) onPrepareCanvas_(canvas, col, row, state);
  if (onDrawCell_)
    onDrawCell_(canvas, col, row, rect, state);
  else
    canvas.FillRect(rect);
  // The cell's lines, right and bottom edge, are drawn with those of the other cells.
  lines.emplace_back(rect.right(), rect.top(), rect.right(), rect.bottom());
  lines.emplace_back(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  if ((state & gdFocused) != 0) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The grid lines take the last pixel on the right and bottom, so the extra inset on those
    // sides centres the frame in what remains.
    option.rect = rect.adjusted(2, 2, -3, -3);
    option.backgroundColor = canvas.BrushColor;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
  Guard([&] {
    QPainter painter(viewport());
    updatePositions();
    const QRect area = viewport()->rect();
    const QRegion dirty = event->region();
    const int fw = fixedWidth();
    const int fh = fixedHeight();
    const int cols = ColCount();
    const int rows = RowCount();
    // The scrolling cells first, clipped to their part; then the fixed ones on top.
    const int firstCol = std::max(indexAt(colStarts_, fw + HorzOffset()), fixedCols_);
    const int firstRow = std::max(indexAt(rowStarts_, fh + VertOffset()), fixedRows_);
    std::vector<QLine> lines;
    // The cells of a block are either all fixed or all scrolling.
    auto paintBlock = [&](int c0, int c1, int r0, int r1, const QRect& clip) {
      if (clip.isEmpty() || !dirty.intersects(clip)) return;
      const bool fixed = c0 < fixedCols_ || r0 < fixedRows_;
      painter.save();
      painter.setClipRect(clip);
      for (int r = r0; r < r1; ++r) {
        const QRect rowRect = CellRect(fixedCols_, r);
        // The row's top is read from its first scrolling column's rectangle, and rows starting
        // below the viewport end the loop.
        if (r >= fixedRows_ && rowRect.top() >= area.bottom() + 1) break;
        for (int c = c0; c < c1; ++c) {
          const QRect rect = CellRect(c, r);
          if (c >= fixedCols_ && rect.left() > area.right()) break;
          const QRect visible = rect.intersected(clip);
          // Cells outside the clip or the dirty region are not drawn at all.
          if (visible.isEmpty() || !dirty.intersects(visible)) continue;
          drawCell(painter, c, r, rect, lines);
        }
      }
      // Lines lie inside their own cell, so drawing them after the cells changes nothing.
      painter.setPen(palette().color(fixed ? QPalette::Mid : QPalette::Midlight));
      painter.drawLines(lines.data(), static_cast<int>(lines.size()));
      lines.clear();
      painter.restore();
    };
    // The scrolling cells come first, then the fixed columns, the fixed rows and the corner, each
    // clipped to its own area.
    paintBlock(firstCol, cols, firstRow, rows, QRect(fw, fh, area.width() - fw, area.height() - fh));
    paintBlock(0, std::min(fixedCols_, cols), firstRow, rows, QRect(0, fh, fw, area.height() - fh));
    paintBlock(firstCol, cols, 0, std::min(fixedRows_, rows), QRect(fw, 0, area.width() - fw, fh));
    paintBlock(0, std::min(fixedCols_, cols), 0, std::min(fixedRows_, rows), QRect(0, 0, fw, fh));
    // What lies beyond the last cell.
    const int right = std::min(colStarts_.back() - (cols > fixedCols_ ? HorzOffset() : 0), area.width());
    const int bottom = std::min(rowStarts_.back() - (rows > fixedRows_ ? VertOffset() : 0), area.height());
    QRegion rest(area);
    rest -= QRegion(0, 0, std::max(right, fw), std::max(bottom, fh));
    rest &= dirty;
    for (const QRect& r : rest) painter.fillRect(r, palette().color(QPalette::Window));
  });
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The page size, and with it the scroll range, depends on the viewport's size.
  Guard([&] { updateScrollBars(); });
}

// Painting reads the offsets from the scroll bars, so a full repaint is all a scroll needs.
void TDrawGrid::scrollContentsBy(int, int) { viewport()->update(); }

int TDrawGrid::visibleRowsPerPage() const {
  const int page = viewport()->height() - fixedHeight();
  // A page counts rows of the default height, not the actual heights. A viewport of 230 with a
  // fixed height of 30 and a default of 20 moves 10 rows, and always at least 1.
  return std::max(page / std::max(defaultRowHeight_, 1), 1);
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
  bool handled = true;
  Guard([&] {
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
      case Qt::Key_Left: MoveTo(col_ - 1, row_); break;
      case Qt::Key_Right: MoveTo(col_ + 1, row_); break;
      case Qt::Key_Up: MoveTo(col_, row_ - 1); break;
      case Qt::Key_Down: MoveTo(col_, row_ + 1); break;
      case Qt::Key_PageUp: MoveTo(col_, row_ - visibleRowsPerPage()); break;
      case Qt::Key_PageDown: MoveTo(col_, row_ + visibleRowsPerPage()); break;
      // Ctrl+Home and Ctrl+End go to the first and last scrolling cell; without Ctrl only the
      // column changes.
      case Qt::Key_Home: ctrl ? MoveTo(fixedCols_, fixedRows_) : MoveTo(fixedCols_, row_); break;
      case Qt::Key_End: ctrl ? MoveTo(ColCount() - 1, RowCount() - 1) : MoveTo(ColCount() - 1, row_); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (col_ >= 0 && row_ >= 0) emit cellActivated(col_, row_);
        break;
      default: {
        const QString text = event->text();
        const bool shortcut =
            static_cast<bool>(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Printable text typed with Shift or without modifiers counts; Ctrl, Alt or Meta
        // combinations go to the base class instead. Navigation keys are consumed even when they
        // move nothing.
        handled = !shortcut && col_ >= 0 && row_ >= 0 && !text.isEmpty() && text.at(0).isPrint();
        if (handled) emit cellTyped(col_, row_, text);
      }
    }
  });
  if (handled)
    event->accept();
  else
    QAbstractScrollArea::keyPressEvent(event);
}

int TDrawGrid::sizingColAt(const QPoint& point) const {
  // Column edges can only be dragged in the fixed rows, so a grid without fixed rows never resizes
  // by mouse.
  if (point.y() >= fixedHeight()) return -1;
  for (int c = 0; c < ColCount(); ++c) {
    const QRect rect = CellRect(c, 0);
    // Scrolling columns hidden under the fixed columns are skipped. A visible edge at x 164 is
    // grabbed from x 161 to 167, and the first matching column wins.
    if (c >= fixedCols_ && rect.right() < fixedWidth()) continue;
    if (std::abs(point.x() - (rect.right() + 1)) <= kSizingMargin) return c;
  }
  return -1;
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
  Guard([&] {
    // Any button gives focus; only the left one selects a cell or starts sizing.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    sizingCol_ = sizingColAt(pos);
    if (sizingCol_ >= 0) {
      sizingStartX_ = pos.x();
      sizingStartWidth_ = ColWidths(sizingCol_);
      return;
    }
    int col = -1;
    int row = -1;
    if (!MouseToCell(pos, col, row)) return;
    // A header click selects the column and keeps the row, or takes the first scrolling row when
    // there is no current row. A click in a fixed column keeps the column and changes the row, and
    // corner cells change nothing.
    if (row < fixedRows_ && col >= fixedCols_) {
      MoveTo(col, row_ >= fixedRows_ ? row_ : fixedRows_);
      emit headerClicked(col);
    } else if (col >= fixedCols_ && row >= fixedRows_) {
      MoveTo(col, row);
    } else if (row >= fixedRows_) {
      MoveTo(col_ >= fixedCols_ ? col_ : fixedCols_, row);
    }
  });
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  Guard([&] {
    const QPoint pos = event->position().toPoint();
    if (sizingCol_ >= 0 && event->buttons().testFlag(Qt::LeftButton)) {
      // The width follows the drag distance. From 64, a drag of -70 would give -6 and stops at
      // kMinColWidth.
      SetColWidths(sizingCol_, std::max(sizingStartWidth_ + pos.x() - sizingStartX_, kMinColWidth));
      return;
    }
    if (event->buttons().testFlag(Qt::LeftButton)) {
      int col = -1;
      int row = -1;
      // Dragging over the cells moves the current cell along.
      if (MouseToCell(pos, col, row) && col >= fixedCols_ && row >= fixedRows_) MoveTo(col, row);
    }
    viewport()->setCursor(sizingColAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    int col = -1;
    int row = -1;
    // Outside every cell this leaves -1, -1, which becomes cellHovered(-1, -1).
    MouseToCell(pos, col, row);
    if (col != hoverCol_ || row != hoverRow_) {
      hoverCol_ = col;
      hoverRow_ = row;
      emit cellHovered(col, row);
    }
  });
}

// Releasing any button ends sizing.
void TDrawGrid::mouseReleaseEvent(QMouseEvent*) { sizingCol_ = -1; }

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  Guard([&] {
    if (event->button() != Qt::LeftButton) return;
    int col = -1;
    int row = -1;
    // A double click on a column edge is part of sizing and emits nothing.
    if (sizingColAt(event->position().toPoint()) >= 0) return;
    if (MouseToCell(event->position().toPoint(), col, row)) emit cellDoubleClicked(col, row);
  });
}

bool TDrawGrid::viewportEvent(QEvent* event) {
  // The tooltip event is consumed even without a hint, so no other tooltip shows. The same hint is
  // used wherever the mouse rests.
  if (event->type() == QEvent::ToolTip) {
    Guard([&] {
      const auto* help = static_cast<QHelpEvent*>(event);
      if (hint_.empty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), CellText(hint_), viewport());
    });
    return true;
  }
  // Leaving the viewport reports -1, -1 once, and only when a cell was hovered.
  if (event->type() == QEvent::Leave) {
    Guard([&] {
      if (hoverCol_ == -1 && hoverRow_ == -1) return;
      hoverCol_ = -1;
      hoverRow_ = -1;
      emit cellHovered(-1, -1);
    });
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TDrawGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The focus frame depends on hasFocus, so the current cell is repainted whenever focus comes or
  // goes.
  InvalidateCell(col_, row_);
}

void TDrawGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  InvalidateCell(col_, row_);
}

}  // namespace notilo
