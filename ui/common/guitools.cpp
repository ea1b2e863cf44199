/*
 * Shares the main window pointer, scaling from the configured design resolution, the common window
 * set-up and a single processing window. SetupForm styles the tool buttons, scales the window,
 * then creates its position storage and sets its caption. StartProcessing creates a TStatusForm,
 * which takes over StatusHandler and shows the status texts while a long operation runs. It also
 * sets a wait cursor and disables the main window. EndProcessing undoes these steps and destroys
 * the form, which puts the previous handler back.
 */
#include "ui/common/guitools.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/ovixvers.h"
#include "core/status.h"
#include "ui/common/formstorage.h"

namespace notilo {

namespace {

// A QPointer becomes null once the main window is destroyed, so the checks in StartProcessing and
// EndProcessing then skip it.
QPointer<QWidget> gMainWindow;

// A hand-edited resolution outside what screens have means no scaling.
int DesignDPI() { return UsableDesignDPI(GEnvironment() != nullptr ? GEnvironment()->DesignDPI() : 0); }

// The logical resolution rounded to whole dots, for example 119.6 to 120; 96 without a primary
// screen.
int ScreenDPIX() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96;
}

int ScreenDPIY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// The small borderless window of a long operation; it shows every status
// message while it exists and puts the previous status handler back after.
class TStatusForm : public QWidget {
public:
  // A parentless frameless tool window, centred on the primary screen. Both labels start with the
  // message; the lower one is then replaced by each status text.
  explicit TStatusForm(const std::string& message) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName("ProcessingForm");
    setFixedSize(400, 150);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Light));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    message_ = makeLabel(message);
    status_ = makeLabel(message);
    status_->setFixedHeight(30);
    layout->addWidget(message_, 1);
    layout->addWidget(status_);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    // The destructor restores the saved handler, so the lambda, which uses status_, never outlives
    // the form.
    previous_ = StatusHandler;
    // Painted at once, without the event loop: a command runs to its end.
    StatusHandler = [this](const std::string& text) {
      status_->setText(QString::fromStdString(text));
      status_->repaint();
    };
  }
  ~TStatusForm() override { StatusHandler = previous_; }
  std::string StatusText() const { return status_->text().toStdString(); }

private:
  QLabel* makeLabel(const std::string& text) {
    auto* label = new QLabel(QString::fromStdString(text), this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(10);
    label->setFont(font);
    label->setCursor(Qt::WaitCursor);
    return label;
  }

  QLabel* message_ = nullptr;
  QLabel* status_ = nullptr;
  TStatusEvent previous_;
};

// At most one exists at a time; its presence is what IsProcessing reports.
std::unique_ptr<TStatusForm> gProcessingForm;

}  // namespace

// For example, "notilo::TMainForm" gives "TMainForm"; a name without "::" is returned whole.
std::string WindowClassName(const QWidget* window) {
  std::string name = window->metaObject()->className();
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

TMyIniPropStorage* SetupForm(QWidget* window, const std::string& captionSuffix) {
  const bool isMain = window == gMainWindow;
  const auto buttons = window->findChildren<QToolButton*>();
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    (*it)->setAutoRaise(true);
    // Only the main window shows captions under the glyphs.
    (*it)->setToolButtonStyle(isMain ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  }
  // Scaling comes before the storage, whose constructor restores the stored size and place, so
  // those win over the scaled ones.
  if (DesignDPI() > 0) ScaleControl(window, DesignDPI());
  const std::string section = WindowClassName(window);
  // The window is the storage's QObject parent, so the storage is deleted with it.
  auto* storage = new TMyIniPropStorage(window, section, WindowStorageFileName());
  if (!captionSuffix.empty()) SetFormCaption(window, captionSuffix);
  return storage;
}

void SetFormCaption(QWidget* window, const std::string& suffix) {
  if (suffix.empty()) return;
  const TNotilo* notilo = GNotilo();
  // For example, gradebook "3A" and suffix "Cijfers" give "[3A] : Cijfers".
  const std::string caption = notilo != nullptr ? "[" + notilo->Name() + "] : " + suffix : suffix;
  window->setWindowTitle(QString::fromStdString(caption));
}

// Each visible column counts the wider of its header section and its contents hint. A visible
// table row header, the frame on both sides and room for a vertical scroll bar are added. A view
// that is neither tree nor table gets only the frame and the scroll bar.
int ColumnsWidth(const QAbstractItemView& view) {
  const QHeaderView* header = nullptr;
  int side = 0;
  if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
    header = tree->header();
  } else if (const auto* table = qobject_cast<const QTableView*>(&view)) {
    header = table->horizontalHeader();
    if (!table->verticalHeader()->isHidden()) side = table->verticalHeader()->width();
  }
  const int count = view.model() != nullptr ? view.model()->columnCount() : 0;
  int width = side;
  for (int column = 0; header != nullptr && column < count; ++column) {
    if (header->isSectionHidden(column)) continue;
    width += std::max(header->sectionSize(column), view.sizeHintForColumn(column));
  }
  return width + 2 * view.frameWidth() + view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
}

// For example, 47 and 481 both give 0, which turns scaling off.
int UsableDesignDPI(int designDPI) {
  return designDPI >= kMinDesignDPI && designDPI <= kMaxDesignDPI ? designDPI : 0;
}

// For example, size 100 at screen 144 and design 96 gives 150.
int ScaleSize(int size, int screenDPI, int designDPI) {
  if (designDPI <= 0) return size;
  return static_cast<int>(std::lround(static_cast<double>(size) * screenDPI / designDPI));
}

int ScaleX(int size) { return ScaleSize(size, ScreenDPIX(), DesignDPI()); }
int ScaleY(int size) { return ScaleSize(size, ScreenDPIY(), DesignDPI()); }

void ScaleControl(QWidget* control, int designDPI) {
  designDPI = UsableDesignDPI(designDPI);
  // Also skipped when both axes already match the design resolution.
  if (designDPI <= 0 || (designDPI == ScreenDPIX() && designDPI == ScreenDPIY())) return;
  // A child's position scales with its size; a top-level window keeps its place.
  if (control->parentWidget() != nullptr && !control->isWindow())
    control->move(ScaleSize(control->x(), ScreenDPIX(), designDPI), ScaleSize(control->y(), ScreenDPIY(), designDPI));
  int width = ScaleSize(control->width(), ScreenDPIX(), designDPI);
  int height = ScaleSize(control->height(), ScreenDPIY(), designDPI);
  // A window never grows beyond the screen it is shown on.
  const QScreen* screen = control->isWindow() ? QGuiApplication::primaryScreen() : nullptr;
  if (screen != nullptr) {
    width = std::min(width, screen->availableGeometry().width());
    height = std::min(height, screen->availableGeometry().height());
  }
  control->resize(width, height);
  // Direct children only; the recursion reaches deeper levels. Child widgets that are windows are
  // skipped.
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) ScaleControl(child, designDPI);
}

void StartProcessing(const std::string& message) {
  // While a processing window exists, a second call does nothing, and its message is not shown.
  if (gProcessingForm) return;
  gProcessingForm = std::make_unique<TStatusForm>(message);
  // The override cursor is pushed here once and popped once in EndProcessing; the check on
  // gProcessingForm keeps the two balanced.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (gMainWindow) gMainWindow->setEnabled(false);
  if (DesignDPI() > 0) ScaleControl(gProcessingForm.get(), DesignDPI());
  // Painted at once, because the operation does not return to the event loop.
  gProcessingForm->show();
  gProcessingForm->repaint();
}

void EndProcessing() {
  if (!gProcessingForm) return;
  QApplication::restoreOverrideCursor();
  if (gMainWindow) gMainWindow->setEnabled(true);
  // Destroyed last: its destructor puts the previous StatusHandler back.
  gProcessingForm.reset();
}

bool IsProcessing() { return gProcessingForm != nullptr; }

std::string ProcessingStatusText() { return gProcessingForm ? gProcessingForm->StatusText() : std::string(); }

std::string GetVersionCaption() {
  std::string version;
  if (!GetProgramVersion(version)) version = "(onbekend)";
  return "Versie: " + version;
}

void SetMainWindow(QWidget* window) { gMainWindow = window; }
QWidget* MainWindow() { return gMainWindow; }

}  // namespace notilo
