#include "report/rptpreview.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>
#include <cmath>

namespace notilo {

TReportPreview::TReportPreview(QWidget* parent)
    : QWidget(parent),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      view_(std::make_unique<QPrintPreviewWidget>(printer_.get(), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_.get());
  connect(view_.get(), &QPrintPreviewWidget::paintRequested, this, &TReportPreview::Paint);
  connect(view_.get(), &QPrintPreviewWidget::previewChanged, this, [this] { emit ZoomChanged(ZoomPercent()); });
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_.get(), &QWidget::customContextMenuRequested, this, &TReportPreview::ShowMenu);
  for (QWidget* child : view_->findChildren<QWidget*>()) {
    child->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(child, &QWidget::customContextMenuRequested, this,
            [this, child](const QPoint& position) { ShowMenu(view_->mapFromGlobal(child->mapToGlobal(position))); });
  }
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::SetReport(std::unique_ptr<TPreparedReport> report) {
  report_ = std::move(report);
  hit_ = {};
  view_->updatePreview();
}

int TReportPreview::PageCount() const { return report_ ? static_cast<int>(report_->Pages.size()) : 0; }

int TReportPreview::CurrentPage() const { return view_->currentPage(); }

void TReportPreview::SetZoomPercent(int percent) {
  view_->setViewMode(QPrintPreviewWidget::SinglePageView);
  view_->setZoomMode(QPrintPreviewWidget::CustomZoom);
  view_->setZoomFactor(percent / 100.0);
  emit ZoomChanged(ZoomPercent());
}

void TReportPreview::FitPageWidth() {
  view_->setViewMode(QPrintPreviewWidget::SinglePageView);
  view_->fitToWidth();
}

void TReportPreview::ShowWholePage() {
  view_->setViewMode(QPrintPreviewWidget::SinglePageView);
  view_->fitInView();
}

void TReportPreview::ShowTwoPages() {
  view_->setViewMode(QPrintPreviewWidget::FacingPagesView);
  view_->fitInView();
}

int TReportPreview::ZoomPercent() const { return static_cast<int>(std::lround(view_->zoomFactor() * 100)); }

bool TReportPreview::FindText(const QString& text) {
  if (!report_ || text.isEmpty()) return false;
  if (text.compare(lastSearch_, Qt::CaseInsensitive) != 0) hit_ = {};
  lastSearch_ = text;
  const auto& pages = report_->Pages;
  int pageCount = static_cast<int>(pages.size());
  if (pageCount == 0) return false;
  int startPage = hit_.Page < 0 ? 0 : hit_.Page;
  int startItem = hit_.Page < 0 ? 0 : hit_.Item + 1;
  for (int step = 0; step <= pageCount; ++step) {
    int page = (startPage + step) % pageCount;
    const auto& items = pages[page].Items;
    int first = step == 0 ? startItem : 0;
    int last = step == pageCount ? std::min(startItem, static_cast<int>(items.size())) : static_cast<int>(items.size());
    for (int item = first; item < last; ++item) {
      QString joined;
      for (const std::string& line : items[item].Lines) joined += QString::fromStdString(line) + QLatin1Char(' ');
      if (joined.contains(text, Qt::CaseInsensitive)) {
        hit_ = {page, item};
        view_->updatePreview();
        view_->setCurrentPage(page + 1);
        return true;
      }
    }
  }
  hit_ = {};
  view_->updatePreview();
  return false;
}

void TReportPreview::SetPopupMenu(QMenu* menu) { menu_ = menu; }

void TReportPreview::Print() {
  if (!report_) return;
  try {
    QPrintDialog dialog(printer_.get(), this);
    dialog.setMinMax(1, PageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    int from = printer_->printRange() == QPrinter::PageRange ? printer_->fromPage() : 0;
    int to = printer_->printRange() == QPrinter::PageRange ? printer_->toPage() : 0;
    RenderReport(*report_, *printer_, from, to);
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

void TReportPreview::Paint(QPrinter* printer) {
  if (!report_) return;
  try {
    RenderReport(*report_, *printer, 0, 0, hit_);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, tr("Afdrukvoorbeeld"), QString::fromStdString(e.what()));
  }
}

void TReportPreview::ShowMenu(const QPoint& position) {
  if (menu_) menu_->popup(view_->mapToGlobal(position));
}

}  // namespace notilo
