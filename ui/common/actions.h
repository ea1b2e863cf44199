#pragma once
// Commands of a window: each action has an enabling rule that is recomputed
// when the event loop goes idle (throttled), and an execution that runs inside
// the exception guard and only while the rule holds. The actions of a window
// (not of a dialog) are its commands: one runs at a time (ui/common/commands.h).
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QKeySequence;
class QString;

namespace notilo {

class TActionList : public QObject {
  Q_OBJECT
public:
  using TRule = std::function<bool()>;
  using TExecute = std::function<void()>;

  // The window's commands also require that no long operation runs
  // (IsProcessing) when `respectProcessing` is set.
  explicit TActionList(QObject* owner, bool respectProcessing = false);
  ~TActionList() override;

  // Binds an action: `rule` empty means always enabled (but for processing).
  QAction* Add(QAction* action, TRule rule, TExecute execute);
  // Recomputes every rule now.
  void UpdateActions();
  // True when the action's rule holds at this moment.
  bool Allowed(const QAction* action) const;

private:
  struct TEntry {
    QPointer<QAction> Action;
    TRule Rule;
  };
  bool ruleHolds(const TEntry& entry) const;
  std::vector<TEntry> entries_;
  bool respectProcessing_;
  // The window whose commands these are; none for a dialog's actions, which
  // belong to the command that shows the dialog.
  QPointer<QWidget> commandWindow_;
};

// "<hint> (<shortcut>)" as the keyboard shows it, or the hint alone.
QString HintWithShortcut(const QString& hint, const QKeySequence& shortcut);
// Every action that `owner` holds gets its text as tooltip, naming its shortcut.
void ShowShortcutsInHints(QObject* owner);

// Asks for the next idle update of every action list (for code that changed
// what rules look at without an input event).
void RequestActionUpdate();
// Runs every pending idle update now (tests).
void FlushActionUpdates();

}  // namespace notilo
