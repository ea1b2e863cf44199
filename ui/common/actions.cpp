#include "ui/common/actions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeySequence>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"

namespace notilo {

namespace {

// The idle updater: any input or window event schedules an update of all
// action lists, at once after the event and then at most every 50 ms.
class TIdleUpdater : public QObject {
public:
  TIdleUpdater() {
    timer_.setSingleShot(true);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (!pending_) return;
      pending_ = false;
      updateAll();
      timer_.start();
    });
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
  }

  void Register(TActionList* list) { lists_.push_back(list); }
  void Unregister(TActionList* list) { lists_.erase(std::remove(lists_.begin(), lists_.end(), list), lists_.end()); }
  // The first request updates as soon as the current event is handled (so Enter
  // right after the keystroke that completes a form finds OK enabled); requests
  // during the following 50 ms are gathered into one update at its end.
  void Schedule() {
    if (timer_.isActive()) {
      pending_ = true;
      return;
    }
    timer_.start();
    QMetaObject::invokeMethod(this, [this] { updateAll(); }, Qt::QueuedConnection);
  }
  void Flush() {
    timer_.stop();
    pending_ = false;
    updateAll();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::FocusIn:
      case QEvent::Show:
      case QEvent::WindowActivate:
      case QEvent::Wheel:
        Schedule();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  void updateAll() {
    const std::vector<TActionList*> lists = lists_;
    for (TActionList* list : lists)
      if (std::find(lists_.begin(), lists_.end(), list) != lists_.end()) list->UpdateActions();
  }

  QTimer timer_;
  bool pending_ = false;
  std::vector<TActionList*> lists_;
};

TIdleUpdater& Updater() {
  static TIdleUpdater* updater = nullptr;
  if (updater == nullptr) {
    // Owned by the application object, so it goes with it.
    auto owned = std::make_unique<TIdleUpdater>();
    owned->setParent(QCoreApplication::instance());
    QObject::connect(owned.get(), &QObject::destroyed, [] { updater = nullptr; });
    updater = owned.release();
  }
  return *updater;
}

}  // namespace

TActionList::TActionList(QObject* owner, bool respectProcessing) : QObject(owner), respectProcessing_(respectProcessing) {
  if (auto* widget = qobject_cast<QWidget*>(owner)) {
    QWidget* window = widget->window();
    if (qobject_cast<QDialog*>(window) == nullptr) {
      commandWindow_ = window;
      RegisterCommandWindow(window);
    }
  }
  Updater().Register(this);
}

TActionList::~TActionList() { Updater().Unregister(this); }

QAction* TActionList::Add(QAction* action, TRule rule, TExecute execute) {
  entries_.push_back({action, std::move(rule)});
  if (execute) {
    connect(action, &QAction::triggered, this, [this, action, execute = std::move(execute)] {
      // A command whose state went stale since the last idle update (or while
      // it waited for another command) does not run.
      const QPointer<QAction> target(action);
      const QPointer<TActionList> self(this);
      const auto run = [self, target, execute] {
        if (self && target && self->Allowed(target)) execute();
        RequestActionUpdate();
      };
      if (commandWindow_)
        RunCommand(commandWindow_, run);
      else
        Guard(run);
    });
  }
  Updater().Schedule();
  return action;
}

bool TActionList::ruleHolds(const TEntry& entry) const {
  if (respectProcessing_ && IsProcessing()) return false;
  if (!entry.Rule) return true;
  bool result = false;
  Guard([&] { result = entry.Rule(); });
  return result;
}

bool TActionList::Allowed(const QAction* action) const {
  for (const TEntry& entry : entries_)
    if (entry.Action == action) return ruleHolds(entry);
  return true;
}

void TActionList::UpdateActions() {
  for (const TEntry& entry : entries_)
    if (entry.Action) entry.Action->setEnabled(ruleHolds(entry));
}

void RequestActionUpdate() { Updater().Schedule(); }

void FlushActionUpdates() { Updater().Flush(); }

QString HintWithShortcut(const QString& hint, const QKeySequence& shortcut) {
  if (shortcut.isEmpty()) return hint;
  return QStringLiteral("%1 (%2)").arg(hint, shortcut.toString(QKeySequence::NativeText));
}

void ShowShortcutsInHints(QObject* owner) {
  for (QAction* action : owner->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    action->setToolTip(HintWithShortcut(action->text(), action->shortcut()));
}

}  // namespace notilo
