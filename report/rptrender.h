#pragma once
// Paints prepared pages. The same function serves the preview, the printer and
// PDF files, so all three show the same pages.
#include <string>

#include "report/rptlayout.h"

class QPainter;
class QPagedPaintDevice;

namespace notilo {

// An item drawn with a marker behind it (a search hit); -1 for none.
struct TRenderHighlight {
  int Page = -1;
  int Item = -1;
};

// Paints one page; the painter's origin is the paper's top-left corner and
// `dpiX`, `dpiY` give the device's resolution.
void RenderPage(QPainter& painter, const TPreparedPage& page, double dpiX, double dpiY, int highlightItem = -1);

// Paints pages `fromPage` to `toPage` (from 1; 0 means first or last) on a
// printer or PDF writer that is not yet painting, each on its own device page
// with the report page's size and orientation. Raises EReport when the device
// cannot be painted on.
void RenderReport(const TPreparedReport& report, QPagedPaintDevice& device, int fromPage = 0, int toPage = 0,
                  TRenderHighlight highlight = {});

// Writes the whole report as a PDF file, replacing `path` only when complete.
void ExportReportPdf(const TPreparedReport& report, const std::string& path, const std::string& title = {});

}  // namespace notilo
