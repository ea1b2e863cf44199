/*
 * Builds the preview window for a prepared report and prints it on one QPrinter that all reports
 * of the run share. The toolbar's zoom button and the preview's right-click menu both lead to
 * DoZoom, which maps a menu tag to a zoom mode and writes the resulting percentage on the button;
 * the preview's ZoomChanged signal keeps that text current as well. Printing runs PrintBtnClick,
 * then OfferOwnFile, then the ask routine (the print dialog unless one is installed), then
 * RenderReport. Each window remembers the file it printed to, so the next report of a batch is
 * offered a file name of its own.
 */
#include "ui/print/frmafdruk.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "report/rptpreview.h"
#include "report/rptrender.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"

namespace notilo {

namespace {

// Keeps the shared printer as long as the application object lives.
class TPrinterHolder : public QObject {
public:
  explicit TPrinterHolder(QObject* parent) : QObject(parent) {}
  // High resolution; as a member of a child of the application object it is destroyed together
  // with that object.
  QPrinter Printer{QPrinter::HighResolution};
};

// QPointer turns null if the holder is deleted, so ReportPrinter then creates a new one rather
// than using a dangling pointer.
QPointer<TPrinterHolder> gPrinterHolder;
// Without an application object the printer is kept until the end of the run.
std::unique_ptr<QPrinter> gPrinterWithoutApplication;

// Function-local static, empty until SetAskPrinter installs a routine; empty means the print
// dialog.
TAskPrinter& AskPrinterRoutine() {
  static TAskPrinter routine;
  return routine;
}

bool AskWithPrintDialog(QPrinter& printer, QWidget* parent, int pageCount) {
  QPrintDialog dialog(&printer, parent);
  // Limits the dialog's page range to the report's pages, 1 to pageCount.
  dialog.setMinMax(1, pageCount);
  return dialog.exec() == QDialog::Accepted;
}

// A document name as a file name: characters no file system takes become "-".
QString FileNameOf(const QString& documentName) {
  // Example: "Resultaten 3A T1/T9" becomes "Resultaten 3A T1-T9"; control characters are replaced
  // as well, and a blank name becomes "Afdruk".
  QString name = documentName.trimmed();
  for (QChar& c : name)
    if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = QLatin1Char('-');
  return name.isEmpty() ? QStringLiteral("Afdruk") : name;
}

QFrame* Separator(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::VLine);
  frame->setFrameShadow(QFrame::Sunken);
  return frame;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const char* icon, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(NotiloIcon(icon));
  button->setText(hint);
  button->setToolTip(hint);
  button->setIconSize(QSize(24, 24));
  return button;
}

}  // namespace

QPrinter& ReportPrinter() {
  // Created on first call in either case; before a QApplication exists it is a plain heap object
  // kept until the program ends.
  if (qApp == nullptr) {
    if (!gPrinterWithoutApplication) gPrinterWithoutApplication = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *gPrinterWithoutApplication;
  }
  // The application object owns the holder, so the printer goes before Qt does.
  if (!gPrinterHolder) gPrinterHolder = new TPrinterHolder(qApp);
  return gPrinterHolder->Printer;
}

TAskPrinter SetAskPrinter(TAskPrinter ask) {
  TAskPrinter previous = std::move(AskPrinterRoutine());
  AskPrinterRoutine() = std::move(ask);
  return previous;
}

TAfdrukForm::TAfdrukForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AfdrukForm"));
  setWindowTitle(QStringLiteral("AfdrukForm"));

  auto* toolbar = new QWidget(this);
  toolbar->setObjectName(QStringLiteral("Panel1"));
  auto* bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(2, 2, 2, 2);
  exitBtn_ = ToolButton(toolbar, "ExitBtn", "close", QStringLiteral("Sluiten"));
  printBtn_ = ToolButton(toolbar, "PrintBtn", "print", QStringLiteral("Afdrukken"));
  // Shows the current percentage and opens procMenu_; its first text is replaced once DoZoom runs.
  // setAutoDefault(false) keeps Enter in the dialog from pressing it.
  zoomBtn_ = new QPushButton(QStringLiteral("200%"), toolbar);
  zoomBtn_->setObjectName(QStringLiteral("ZoomBtn"));
  zoomBtn_->setToolTip(QStringLiteral("Zoomen"));
  zoomBtn_->setAutoDefault(false);
  findBtn_ = ToolButton(toolbar, "FindBtn", "find", QStringLiteral("Zoeken"));
  // Hidden, though a click on it would still reach the preview's Find.
  findBtn_->setVisible(false);
  bar->addWidget(exitBtn_);
  bar->addWidget(Separator(toolbar));
  bar->addWidget(printBtn_);
  bar->addWidget(Separator(toolbar));
  bar->addWidget(zoomBtn_);
  bar->addWidget(Separator(toolbar));
  bar->addWidget(findBtn_);
  bar->addStretch(1);

  procMenu_ = new QMenu(this);
  procMenu_->setObjectName(QStringLiteral("ProcMenu"));
  zoomGroup_ = new QActionGroup(this);
  zoomGroup_->setExclusive(true);
  // Tags above 3 are percentages; 1, 2 and 3 select page width, whole page and two pages in
  // DoZoom. 100 starts checked, and the exclusive group keeps one item checked.
  const std::pair<const char*, int> items[] = {{"200%", 200}, {"150%", 150}, {"100%", 100}, {"75%", 75},
                                               {"50%", 50},   {"25%", 25},   {"10%", 10},   {"&Pagina breedte", 1},
                                               {"&Gehele pagina", 2}, {"&Twee paginas", 3}};
  for (const auto& [caption, tag] : items) {
    QAction* item = procMenu_->addAction(QString::fromUtf8(caption));
    item->setCheckable(true);
    item->setData(tag);
    item->setChecked(tag == 100);
    zoomGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { Guard([&] { DoZoom(item); }); });
  }

  preview_ = new TReportPreview(this);
  preview_->setObjectName(QStringLiteral("Preview"));
  preview_->SetPopupMenu(procMenu_);
  // Keeps the button's text right when the preview changes its zoom by itself.
  connect(preview_, &TReportPreview::ZoomChanged, this,
          [this](int percent) { Guard([&] { zoomBtn_->setText(QString::number(percent) + QLatin1Char('%')); }); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolbar);
  layout->addWidget(preview_, 1);

  connect(exitBtn_, &QToolButton::clicked, this, [this] { Guard([&] { close(); }); });
  connect(printBtn_, &QToolButton::clicked, this, [this] { Guard([&] { PrintBtnClick(); }); });
  connect(zoomBtn_, &QPushButton::clicked, this, [this] { Guard([&] { ZoomBtnClick(); }); });
  connect(findBtn_, &QToolButton::clicked, this, [this] { Guard([&] { preview_->Find(); }); });

  resize(ScaleX(800), ScaleY(600));
  // Centred on the primary screen's free area; without a screen the window stays where Qt places
  // it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  SetupForm(this);
}

TAfdrukForm::~TAfdrukForm() = default;

QAction* TAfdrukForm::ZoomItem(int tag) const {
  for (QAction* item : zoomGroup_->actions())
    if (item->data().toInt() == tag) return item;
  return nullptr;
}

void TAfdrukForm::DoZoom(QAction* item) {
  if (item == nullptr) return;
  // Example: "&Pagina breedte" (tag 1) fits the page width, and the button then shows the
  // percentage the preview chose, not the tag.
  switch (const int tag = item->data().toInt()) {
    case 1: preview_->FitPageWidth(); break;
    case 2: preview_->ShowWholePage(); break;
    case 3: preview_->ShowTwoPages(); break;
    default: preview_->SetZoomPercent(tag); break;
  }
  // Checked here as well because DoZoom is also called from showEvent, not only from the menu.
  item->setChecked(true);
  zoomBtn_->setText(QString::number(preview_->ZoomPercent()) + QLatin1Char('%'));
}

// Opens the menu just below the button's left edge.
void TAfdrukForm::ZoomBtnClick() { procMenu_->popup(zoomBtn_->mapToGlobal(QPoint(0, zoomBtn_->height()))); }

void TAfdrukForm::PrintBtnClick() {
  const TPreparedReport* report = preview_->Report();
  // Without a report or pages nothing happens and no dialog appears.
  if (report == nullptr || report->Pages.empty()) return;
  QPrinter& printer = ReportPrinter();
  // Before asking, so the dialog already shows this report's file name.
  OfferOwnFile(printer);
  const int pageCount = static_cast<int>(report->Pages.size());
  const bool print = AskPrinterRoutine() ? AskPrinterRoutine()(printer, this, pageCount)
                                         : AskWithPrintDialog(printer, this, pageCount);
  if (!print) return;
  // With a page range chosen, fromPage and toPage are passed on; otherwise 0 and 0.
  const bool range = printer.printRange() == QPrinter::PageRange;
  RenderReport(*report, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
  // Remembered so that printing this window again is not moved to a new file name by OfferOwnFile.
  printedTo_ = printer.outputFileName();
}

void TAfdrukForm::OfferOwnFile(QPrinter& printer) const {
  const QString name = FileNameOf(documentName_);
  printer.setDocName(name);
  // The shared printer remembers the file another report went to: offered
  // that name again, a batch's PDF would replace the one before it.
  const QString previous = printer.outputFileName();
  // No change when the printer has no output file yet, or its file is the one this window printed
  // to.
  if (previous.isEmpty() || previous == printedTo_) return;
  const QDir folder = QFileInfo(previous).absoluteDir();
  QString candidate = folder.filePath(name + QStringLiteral(".pdf"));
  // Example: with "Resultaten 3A T1-T9.pdf" already in the folder the next try is "Resultaten 3A
  // T1-T9 (2).pdf", then (3), until a name is free.
  for (int n = 2; QFileInfo::exists(candidate); ++n)
    candidate = folder.filePath(QStringLiteral("%1 (%2).pdf").arg(name).arg(n));
  printer.setOutputFileName(candidate);
}

void TAfdrukForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each show resets the zoom to 100 percent and checks that menu item.
  Guard([&] { DoZoom(ZoomItem(100)); });
}

}  // namespace notilo
