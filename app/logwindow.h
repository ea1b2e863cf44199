#pragma once
// The log window: while logging to the window is on, every line of the global
// log also appears in a window of its own along the bottom of the screen.
#include <QPlainTextEdit>
#include <QWidget>

namespace notilo {

class TLogWindowForm : public QWidget {
  Q_OBJECT
public:
  explicit TLogWindowForm(QWidget* parent = nullptr);

  void AddLine(const QString& line);
  QPlainTextEdit* Memo() const { return memo_; }

private:
  QPlainTextEdit* memo_ = nullptr;
};

// Lets SetupLogging make the window and its sink when logging to the window
// is asked for.
void InstallLogWindow();
// The window made for this run; nullptr when none was made or it was closed.
TLogWindowForm* LogWindow();
// Frees the window; its sink writes nothing after that.
void CloseLogWindow();

}  // namespace notilo
