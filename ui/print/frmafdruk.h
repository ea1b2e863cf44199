#pragma once
// The preview window: shows a prepared report with the report engine's
// preview control, zooms through its menu, and prints on the printer that
// every report of the run shares.
#include <QDialog>
#include <QString>

#include <functional>

class QActionGroup;
class QMenu;
class QPrinter;
class QToolButton;
class QPushButton;
class QAction;

namespace notilo {

class TReportPreview;

// The printer every report is printed on; the chosen printer and its settings
// (the orientation among them) last for the whole run.
QPrinter& ReportPrinter();

// Asks where and what to print, on the shared printer: by default the print
// dialog. Tests install a routine that points the printer at a PDF file
// instead. False: nothing is printed.
using TAskPrinter = std::function<bool(QPrinter& printer, QWidget* parent, int pageCount)>;
// Installs a routine (empty: the print dialog) and returns the previous one.
TAskPrinter SetAskPrinter(TAskPrinter ask);

class TAfdrukForm : public QDialog {
  Q_OBJECT

public:
  explicit TAfdrukForm(QWidget* parent = nullptr);
  ~TAfdrukForm() override;

  TReportPreview* Preview() const { return preview_; }
  QMenu* ProcMenu() const { return procMenu_; }
  QToolButton* ExitBtn() const { return exitBtn_; }
  QToolButton* PrintBtn() const { return printBtn_; }
  QPushButton* ZoomBtn() const { return zoomBtn_; }
  QToolButton* FindBtn() const { return findBtn_; }
  // The menu item with the given tag (200 ... 10 percent, 1 page width,
  // 2 whole page, 3 two pages); nullptr for another tag.
  QAction* ZoomItem(int tag) const;

  // The report's name: the file name a PDF of it is offered under.
  void SetDocumentName(const QString& name) { documentName_ = name; }
  const QString& DocumentName() const { return documentName_; }

  // Zooms as the menu item says and shows the resulting zoom on the button.
  void DoZoom(QAction* item);
  void PrintBtnClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ZoomBtnClick();
  // Names the printer's PDF file after this report, never after another's.
  void OfferOwnFile(QPrinter& printer) const;

  TReportPreview* preview_ = nullptr;
  QMenu* procMenu_ = nullptr;
  QActionGroup* zoomGroup_ = nullptr;
  QToolButton* exitBtn_ = nullptr;
  QToolButton* printBtn_ = nullptr;
  QPushButton* zoomBtn_ = nullptr;
  QToolButton* findBtn_ = nullptr;
  QString documentName_;
  // The file this window's report was last printed to.
  QString printedTo_;
};

}  // namespace notilo
