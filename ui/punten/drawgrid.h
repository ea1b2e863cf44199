#pragma once
// An owner-drawn grid that holds no data: fixed columns and rows stay in place
// while the rest scrolls, every cell is painted through two events (prepare
// the canvas, draw the cell), and single cells can be repainted on their own.
#include <QAbstractScrollArea>
#include <QLine>
#include <QColor>
#include <QStaticText>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace notilo {

class TDrawGrid;

// How a cell is drawn.
enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

// The text placement of TGridCanvas::TextRect.
struct TTextStyle {
  Qt::Alignment Alignment = Qt::AlignLeft;
  Qt::Alignment Layout = Qt::AlignTop;
  bool SingleLine = true;
  bool Clipping = true;
  bool Wordbreak = false;
  bool Opaque = false;
};

// The drawing state of one paint: brush (fill), font and pen colours.
class TGridCanvas {
public:
  // With a grid, one-line texts are drawn from the grid's laid-out texts.
  explicit TGridCanvas(QPainter* painter, const TDrawGrid* grid = nullptr) : painter_(painter), grid_(grid) {}
  QPainter* Painter() const { return painter_; }

  QColor BrushColor;
  QColor FontColor;
  QColor PenColor;
  int PenWidth = 1;

  void FillRect(const QRect& rect);
  // Left-aligned or top-laid text starts at x or y; otherwise the style
  // places it in the rectangle. "\r\n" and "\n" break lines.
  void TextRect(const QRect& rect, int x, int y, const std::string& text, const TTextStyle& style);
  void Line(int x1, int y1, int x2, int y2);

private:
  QPainter* painter_;
  const TDrawGrid* grid_;
};

class TDrawGrid : public QAbstractScrollArea {
  Q_OBJECT
public:
  using TDrawCellEvent = std::function<void(TGridCanvas& canvas, int col, int row, const QRect& rect, TGridDrawState)>;
  using TPrepareCanvasEvent = std::function<void(TGridCanvas& canvas, int col, int row, TGridDrawState)>;

  explicit TDrawGrid(QWidget* parent = nullptr);
  ~TDrawGrid() override;

  int ColCount() const { return static_cast<int>(colWidths_.size()); }
  void SetColCount(int count);
  int RowCount() const { return static_cast<int>(rowHeights_.size()); }
  void SetRowCount(int count);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int count);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int count);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int width) { defaultColWidth_ = width; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int height);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  // Takes a column out of the middle; the later columns keep their widths.
  void DeleteCol(int col);
  // Puts a column of the default width before `col` (at the end when `col` is
  // the column count); the later columns keep their widths.
  void InsertCol(int col);

  // The current cell (the focused one); -1 without cells to move to.
  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int col) { MoveTo(col, row_); }
  void SetRow(int row) { MoveTo(col_, row); }
  // Makes the cell current (clamped to the scrolling part) and scrolls it into view.
  void MoveTo(int col, int row);

  // The cell's rectangle on the viewport (also when scrolled out of sight);
  // empty for a cell that does not exist.
  QRect CellRect(int col, int row) const;
  // The cell at a point of the viewport; false outside every cell.
  bool MouseToCell(const QPoint& point, int& col, int& row) const;
  void InvalidateCell(int col, int row);
  void InvalidateCol(int col);
  void InvalidateGrid();

  // Text measuring with the grid's font, outside painting too.
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  // A one-line text laid out once in the grid's font: a grid shows the same
  // few texts in many cells, and laying a text out costs more than drawing it.
  const QStaticText& LaidOutText(const std::string& text) const;

  // The hint shown when the mouse rests on the grid; empty: none.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);

  void SetOnDrawCell(TDrawCellEvent event) { onDrawCell_ = std::move(event); }
  void SetOnPrepareCanvas(TPrepareCanvasEvent event) { onPrepareCanvas_ = std::move(event); }
  bool HasDrawHandlers() const { return static_cast<bool>(onDrawCell_); }

  // The pixel offsets of the scrolling part.
  int HorzOffset() const;
  int VertOffset() const;

  QSize sizeHint() const override;

signals:
  // The current cell moved.
  void currentChanged(int previousCol, int previousRow, int col, int row);
  // A fixed-row cell of a scrolling column was clicked.
  void headerClicked(int col);
  void cellDoubleClicked(int col, int row);
  // The mouse moved onto another cell (-1, -1 off the cells).
  void cellHovered(int col, int row);
  // Enter was pressed on the current cell.
  void cellActivated(int col, int row);
  // A character was typed on the current cell (no shortcut).
  void cellTyped(int col, int row, const QString& text);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void updatePositions() const;
  // The current cell stays inside the scrolling part, or is none.
  void normalizeCurrent();
  void updateScrollBars();
  int fixedWidth() const;
  int fixedHeight() const;
  // Column whose right edge lies within a few pixels of x in the fixed rows, or -1.
  int sizingColAt(const QPoint& point) const;
  void scrollIntoView(int col, int row);
  // Adds the cell's lines to `lines` instead of drawing them.
  void drawCell(QPainter& painter, int col, int row, const QRect& rect, std::vector<QLine>& lines);
  int visibleRowsPerPage() const;
  // First cell index whose end lies after `pos` in the prefix sums.
  static int indexAt(const std::vector<int>& starts, int pos);

  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  mutable std::vector<int> colStarts_;  // size ColCount + 1
  mutable std::vector<int> rowStarts_;  // size RowCount + 1
  mutable bool positionsStale_ = true;
  int fixedCols_ = 0;
  int fixedRows_ = 0;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 20;
  int col_ = -1;
  int row_ = -1;
  int hoverCol_ = -1;
  int hoverRow_ = -1;
  int sizingCol_ = -1;
  int sizingStartX_ = 0;
  int sizingStartWidth_ = 0;
  std::string hint_;
  // Measured texts by the grid's font: a grid shows the same few texts many times.
  mutable std::unordered_map<std::string, int> textWidths_;
  mutable std::unordered_map<std::string, int> textHeights_;
  mutable std::unordered_map<std::string, QStaticText> laidOut_;
  TDrawCellEvent onDrawCell_;
  TPrepareCanvasEvent onPrepareCanvas_;
};

}  // namespace notilo
