#include "ui/common/formstorage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "base/inifile.h"
#include "core/config.h"
#include "ui/common/guard.h"

namespace notilo {

std::string WindowStorageFileName() { return TEnvironment::GetConfigDir(true) + "notilo.ini"; }

namespace {

// What the window manager adds around a window: known once it was shown,
// otherwise a title bar and thin borders as most desktops draw them.
QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect inner = window.geometry();
  if (frame != inner)
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
  const int titleBar =
      std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 2 * window.fontMetrics().height());
  return QMargins(4, titleBar, 4, 4);
}

// The free room of the screen the rectangle lies on (most of it), or of the
// window's own screen.
QRect AvailableFor(const QWidget& window, const QRect& placed) {
  const QScreen* best = nullptr;
  int bestArea = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(placed);
    const int area = common.isEmpty() ? 0 : common.width() * common.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  if (best == nullptr) best = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  return best != nullptr ? best->availableGeometry() : QRect();
}

}  // namespace

void FitOnScreen(QWidget& window, const QRect& available) {
  if (!available.isValid()) return;
  const QMargins frame = FrameMargins(window);
  const QSize room = available.size().shrunkBy(frame);
  const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
  if (size != window.size()) window.resize(size);
  // The position is the frame's: its title bar first, then as much as fits.
  const QSize outer = size.grownBy(frame);
  QPoint pos = window.pos();
  pos.setX(std::max(available.left(), std::min(pos.x(), available.right() + 1 - outer.width())));
  pos.setY(std::max(available.top(), std::min(pos.y(), available.bottom() + 1 - outer.height())));
  if (pos != window.pos()) window.move(pos);
}

TMyIniPropStorage::TMyIniPropStorage(QWidget* window, std::string section, std::string fileName)
    : QObject(window), window_(window), section_(std::move(section)), fileName_(std::move(fileName)) {
  setObjectName(QString::fromStdString("IPS" + section_));
  component_ = window->objectName().toStdString();
  window->installEventFilter(this);
  Restore();
}

TMyIniPropStorage::~TMyIniPropStorage() {
  if (shown_) Guard([this] { Save(); });
}

bool TMyIniPropStorage::StoresSize() const {
  if (!window_) return false;
  // A window whose size the teacher cannot change stores only its position.
  return window_->minimumSize() != window_->maximumSize() &&
         !window_->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

std::string TMyIniPropStorage::key(const char* property) const { return component_ + "_" + property; }

void TMyIniPropStorage::Restore() {
  if (!window_) return;
  const TIniFile ini(fileName_);
  const int left = ini.ReadInteger(section_, key("Left"), -1);
  positionFound_ = left != -1;
  if (!positionFound_) return;
  const int top = ini.ReadInteger(section_, key("Top"), window_->y());
  if (StoresSize()) {
    const int width = ini.ReadInteger(section_, key("Width"), window_->width());
    const int height = ini.ReadInteger(section_, key("Height"), window_->height());
    if (width > 0 && height > 0) window_->resize(width, height);
  }
  window_->move(left, top);
  // A size stored on a larger screen, or a place on a screen that is gone,
  // still shows the title bar and the buttons.
  FitOnScreen(*window_, AvailableFor(*window_, QRect(QPoint(left, top), window_->size())));
}

void TMyIniPropStorage::SetScreenShare(double width, double height) {
  shareWidth_ = width;
  shareHeight_ = height;
  // Placed now, as a stored place is: once the window exists on screen, a
  // move places its inside, and the window manager then puts the title bar
  // above it, off the top of the screen when the window takes its height.
  if (window_ && !window_->testAttribute(Qt::WA_WState_Created)) FitFirstSize();
}

void TMyIniPropStorage::FitFirstSize() {
  if (!window_) return;
  const QScreen* screen = window_->screen();
  FitFirstSize(screen != nullptr ? screen->availableGeometry() : QRect());
}

void TMyIniPropStorage::FitFirstSize(const QRect& available) {
  if (!window_ || positionFound_ || !StoresSize() || fitted_) return;
  fitted_ = true;
  QSize wanted = window_->size().expandedTo(window_->sizeHint()).expandedTo(window_->minimumSizeHint());
  // The frame the window manager adds stays on screen too.
  const QMargins margins = FrameMargins(*window_);
  const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
  const QSize room = available.size() - frame;
  const QSize share(static_cast<int>(room.width() * shareWidth_), static_cast<int>(room.height() * shareHeight_));
  const bool takesShare = share.width() > wanted.width() || share.height() > wanted.height();
  wanted = wanted.expandedTo(share);
  if (available.isValid()) wanted = wanted.boundedTo(room);
  wanted = wanted.expandedTo(window_->minimumSize()).boundedTo(window_->maximumSize());
  if (wanted != window_->size()) window_->resize(wanted);
  if (takesShare && available.isValid()) {
    QRect placed(QPoint(0, 0), wanted + frame);
    placed.moveCenter(available.center());
    window_->move(placed.topLeft());
  }
  FitOnScreen(*window_, available);
}

void TMyIniPropStorage::Save() {
  if (!window_) return;
  TIniFile ini(fileName_);
  const QPoint pos = window_->pos();
  ini.WriteInteger(section_, key("Left"), pos.x());
  ini.WriteInteger(section_, key("Top"), pos.y());
  if (StoresSize()) {
    ini.WriteInteger(section_, key("Height"), window_->height());
    ini.WriteInteger(section_, key("Width"), window_->width());
  }
  WriteConfigFile(ini);
}

bool TMyIniPropStorage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && window_->isWindow()) {
    if (event->type() == QEvent::Show) {
      shown_ = true;
      // Only the first showing, unless the window was fitted before it
      // existed: afterwards the teacher's own size holds.
      FitFirstSize();
      fitted_ = true;
    }
    // A window that was never on screen has no position of its own to keep.
    if (event->type() == QEvent::Hide && shown_) {
      // Stored once per showing: the destructor then has nothing left to write.
      shown_ = false;
      Guard([this] { Save(); });
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace notilo
