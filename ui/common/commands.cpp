#include "ui/common/commands.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <utility>
#include <vector>

#include "ui/common/guard.h"

namespace notilo {

namespace {

constexpr char kCommandWindow[] = "notiloCommandWindow";
constexpr char kCloseWaiting[] = "notiloCloseWaiting";

struct TFrame {
  QPointer<QWidget> Window;
  // The event loop the command was entered from; deeper loops are its dialogs'.
  int LoopLevel = 0;
};

struct TWaiting {
  QPointer<QObject> Context;
  bool HasContext = false;
  std::function<void()> Body;
};

std::vector<TFrame>& Frames() {
  static std::vector<TFrame> frames;
  return frames;
}

std::deque<TWaiting>& Waiting() {
  static std::deque<TWaiting> waiting;
  return waiting;
}

bool gRunScheduled = false;

int LoopLevel() {
  const QThread* thread = QThread::currentThread();
  return thread != nullptr ? thread->loopLevel() : 0;
}

void RunWaiting() {
  while (!CommandRunning() && !Waiting().empty()) {
    TWaiting next = std::move(Waiting().front());
    Waiting().pop_front();
    if (next.HasContext && !next.Context) continue;
    Guard(next.Body);
  }
}

// The waiting work runs from the event loop, once the stack of the command
// that made it wait (a view's mouse handler, a dialog's loop) has unwound.
void ScheduleWaiting() {
  if (gRunScheduled || Waiting().empty() || QCoreApplication::instance() == nullptr) return;
  gRunScheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    gRunScheduled = false;
    RunWaiting();
  });
}

// Holds back the close of a window with commands that arrives from a
// dialog's event loop while a command runs; the window closes after it.
class TCloseWaiter : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->property(kCommandWindow).toBool()) return false;
    if (!CommandRunning() || LoopLevel() <= Frames().front().LoopLevel) return false;
    event->ignore();
    if (!window->property(kCloseWaiting).toBool()) {
      window->setProperty(kCloseWaiting, true);
      AfterCommands(window, [window = QPointer<QWidget>(window)] {
        if (!window) return;
        window->setProperty(kCloseWaiting, false);
        window->close();
      });
    }
    return true;
  }
};

void InstallCloseWaiter() {
  static QPointer<TCloseWaiter> waiter;
  QCoreApplication* app = QCoreApplication::instance();
  if (waiter || app == nullptr) return;
  waiter = new TCloseWaiter;
  // Owned by the application object, so it goes with it.
  waiter->setParent(app);
  app->installEventFilter(waiter);
}

}  // namespace

TCommandScope::TCommandScope(QWidget* window) { Frames().push_back({window, LoopLevel()}); }

TCommandScope::~TCommandScope() {
  Frames().pop_back();
  if (Frames().empty()) ScheduleWaiting();
}

bool CommandRunning() { return !Frames().empty(); }

bool OtherCommandRunning() { return Frames().size() > 1; }

QWidget* CommandWindow() {
  for (auto it = Frames().rbegin(); it != Frames().rend(); ++it)
    if (it->Window) return it->Window;
  return nullptr;
}

QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* window = CommandWindow()) return window;
  return QApplication::activeWindow();
}

void RunCommand(QWidget* window, const std::function<void()>& body) {
  if (CommandRunning()) {
    QPointer<QWidget> target(window);
    Waiting().push_back({window, window != nullptr, [target, body] { RunCommand(target.data(), body); }});
    return;
  }
  Guard([&] {
    TCommandScope scope(window);
    body();
  });
}

void AfterCommands(QObject* context, const std::function<void()>& body) {
  if (!CommandRunning()) {
    Guard(body);
    return;
  }
  Waiting().push_back({context, context != nullptr, body});
}

void RegisterCommandWindow(QWidget* window) {
  if (window == nullptr) return;
  window->setProperty(kCommandWindow, true);
  InstallCloseWaiter();
}

}  // namespace notilo
