#pragma once
// The program's application object: the command line and title for the core,
// and the backstop that keeps an exception that escaped every guard from
// crossing Qt's event dispatch.
#include <QApplication>

#include <string>
#include <vector>

#include "core/application.h"

namespace notilo {

class TExceptionHandler;
struct TScreenInfo;

class TNotiloApplication : public QApplication, public TApplicationBase {
  Q_OBJECT
public:
  TNotiloApplication(int& argc, char** argv);

  std::vector<std::string> Arguments() const override;
  std::string Title() const override;

  bool notify(QObject* receiver, QEvent* event) override;
};

// The open windows, the active window and the focused control, for the crash
// report's environment section.
TScreenInfo CurrentScreenInfo();
// Lets the handler report the windows.
void InstallScreenInfo(TExceptionHandler& handler);

}  // namespace notilo
