#pragma once
// The preview control that the program's preview window embeds: shows the
// prepared pages one below the other or two side by side, zooms, prints
// through the print dialog and finds text.
#include <QAbstractScrollArea>
#include <QPointer>
#include <memory>
#include <vector>

#include "report/rptrender.h"

class QMenu;
class QPrinter;

namespace notilo {

class TReportPreview : public QAbstractScrollArea {
  Q_OBJECT

public:
  explicit TReportPreview(QWidget* parent = nullptr);
  ~TReportPreview() override;

  void SetReport(std::unique_ptr<TPreparedReport> report);
  const TPreparedReport* Report() const { return report_.get(); }
  int PageCount() const;
  // The page at the top of the view, from 1; 0 without pages.
  int CurrentPage() const;
  void SetCurrentPage(int page);

  // 100% shows the page at its real size on the screen.
  void SetZoomPercent(int percent);
  void FitPageWidth();
  void ShowWholePage();
  void ShowTwoPages();
  // The resulting zoom as a whole percentage, whichever way it was chosen.
  int ZoomPercent() const;

  // Marks and shows the next item whose text holds `text` (ignoring case),
  // starting after the last hit and going round once; false when none.
  bool FindText(const QString& text);

  // The menu shown on a right click in the preview; not owned.
  void SetPopupMenu(QMenu* menu);

  // The printer the pages are printed on; its settings survive between prints.
  QPrinter& Printer();

public slots:
  // The print dialog, then printing of the chosen pages; failures are shown.
  void Print();
  // Asks for a text and finds its next occurrence.
  void Find();

signals:
  void ZoomChanged(int percent);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  enum class TZoomMode { Percent, PageWidth, WholePage, TwoPages };

  void SetMode(TZoomMode mode, double zoom);
  // Computes the zoom of the fitting modes, the pages' places and the scroll ranges.
  void UpdateLayout();
  double PixelsPerMm() const;
  void ScrollTo(double y);

  std::unique_ptr<TPreparedReport> report_;
  std::unique_ptr<QPrinter> printer_;
  TZoomMode mode_ = TZoomMode::Percent;
  double zoom_ = 1;
  std::vector<QRectF> pageRects_;  // in content pixels
  TRenderHighlight hit_;
  QString lastSearch_;
  QPointer<QMenu> menu_;
};

}  // namespace notilo
