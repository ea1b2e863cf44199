/*
 * Mirrors the global log in a read-only, unwrapped monospace window along the bottom of the
 * primary screen. InstallLogWindow gives the log a factory: the first call creates and shows the
 * one window kept in gLogWindow, and each call returns a new sink that formats each event and
 * posts the line to that window.
 */
#include "app/logwindow.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

#include "opf/log.h"

namespace notilo {

namespace {

// Enough for a long session; older lines drop off the top.
constexpr int kMaxLines = 5000;

// Hidden, not freed, when the teacher closes it; freed by CloseLogWindow.
std::unique_ptr<TLogWindowForm> gLogWindow;

}  // namespace

TLogWindowForm::TLogWindowForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("LogWindowForm");
  setWindowTitle("Log");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setMaximumBlockCount(kMaxLines);
  QFont font("Monospace");
  font.setStyleHint(QFont::TypeWriter);
  memo_->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo_);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Takes the bottom quarter of the usable area at full width: with an available height of 800
    // the window is 200 high and starts 200 above the bottom edge.
    setGeometry(area.left(), area.bottom() - area.height() / 4, area.width(), area.height() / 4);
  }
}

void TLogWindowForm::AddLine(const QString& line) { memo_->appendPlainText(line); }

void InstallLogWindow() {
  SetLogWindowFactory([]() -> std::unique_ptr<TtiLogSink> {
    if (!gLogWindow) {
      gLogWindow = std::make_unique<TLogWindowForm>();
      gLogWindow->show();
    }
    // Each sink holds the window only through a QPointer, checked again in the posted call, so a
    // line logged after CloseLogWindow is dropped.
    QPointer<TLogWindowForm> window = gLogWindow.get();
    return std::make_unique<TtiLogToCallback>([window](const TtiLogEvent& event) {
      if (!window) return;
      const QString line = QString::fromStdString(FormatLogEvent(event));
      // Lines logged on another thread are added on the window's own.
      QMetaObject::invokeMethod(
          window.data(), [window, line] { if (window) window->AddLine(line); }, Qt::AutoConnection);
    });
  });
}

TLogWindowForm* LogWindow() { return gLogWindow.get(); }

void CloseLogWindow() { gLogWindow.reset(); }

}  // namespace notilo
