#pragma once
// The preview control that the program's preview window embeds: shows the
// prepared pages, zooms, prints through the print dialog and finds text.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "report/rptrender.h"

class QMenu;
class QPrinter;
class QPrintPreviewWidget;

namespace notilo {

class TReportPreview : public QWidget {
  Q_OBJECT

public:
  explicit TReportPreview(QWidget* parent = nullptr);
  ~TReportPreview() override;

  void SetReport(std::unique_ptr<TPreparedReport> report);
  const TPreparedReport* Report() const { return report_.get(); }
  int PageCount() const;
  // From 1.
  int CurrentPage() const;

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
  QPrinter& Printer() { return *printer_; }

public slots:
  // The print dialog, then printing of the chosen pages; failures are shown.
  void Print();
  // Asks for a text and finds its next occurrence.
  void Find();

signals:
  void ZoomChanged(int percent);

private:
  void Paint(QPrinter* printer);
  void ShowMenu(const QPoint& position);

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPrintPreviewWidget> view_;
  std::unique_ptr<TPreparedReport> report_;
  TRenderHighlight hit_;
  QString lastSearch_;
  QPointer<QMenu> menu_;
};

}  // namespace notilo
