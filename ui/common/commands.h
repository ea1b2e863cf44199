#pragma once
// One command at a time. A window's command (an action, a click or a key in
// its grid, a choice in its list) runs to its end: the event loop of a dialog
// it shows may deliver other input, but another command asked meanwhile waits
// and runs once the first has returned, and a window asked to close meanwhile
// closes only then. So no window, and no model object a window shows, is
// freed under a command that still uses it.
#include <functional>

class QObject;
class QWidget;

namespace notilo {

// Marks a command of `window` for the scope's lifetime. Entries that run
// their own guard use it; RunCommand is the usual way in.
class TCommandScope {
public:
  explicit TCommandScope(QWidget* window);
  ~TCommandScope();
  TCommandScope(const TCommandScope&) = delete;
  TCommandScope& operator=(const TCommandScope&) = delete;
};

// True while a command runs.
bool CommandRunning();
// True while a command runs beneath the innermost one: that one was asked
// from the event loop of a dialog the other shows.
bool OtherCommandRunning();
// The window of the innermost running command that names one; none outside commands.
QWidget* CommandWindow();
// The parent of a dialog a command shows: the modal dialog on top, else the
// window of the running command, else the active window.
QWidget* DialogParent();

// Runs `body` as a command of `window`, inside the guard. Asked while another
// command runs, it waits until none runs; by then a `window` that has gone
// drops it.
void RunCommand(QWidget* window, const std::function<void()>& body);
// Runs `body` inside the guard once no command runs: at once when none does,
// otherwise from the event loop after the last one returned; dropped when
// `context` has gone by then.
void AfterCommands(QObject* context, const std::function<void()>& body);

// Makes `window` a window with commands: a close asked while a command runs
// from a dialog's event loop waits until no command runs. Windows whose
// commands go through an action list are registered by it.
void RegisterCommandWindow(QWidget* window);

}  // namespace notilo
