#include "ui/common/application.h"

#include <QLineEdit>
#include <QWidget>

#include "core/apperrors.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"

namespace notilo {

TNotiloApplication::TNotiloApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationTitle));
}

std::vector<std::string> TNotiloApplication::Arguments() const {
  std::vector<std::string> args;
  const QStringList list = arguments();
  for (int i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
  return args;
}

std::string TNotiloApplication::Title() const { return applicationName().toStdString(); }

bool TNotiloApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleCurrentException();
    return false;
  }
}

namespace {

TScreenObjectInfo Describe(const QWidget* widget, bool control) {
  TScreenObjectInfo info;
  if (control) {
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    info.Caption = edit != nullptr ? edit->text().toStdString() : std::string();
  } else {
    info.Caption = widget->windowTitle().toStdString();
  }
  info.ClassName = WindowClassName(widget);
  info.Name = widget->objectName().toStdString();
  return info;
}

}  // namespace

TScreenInfo CurrentScreenInfo() {
  TScreenInfo info;
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) info.Windows.push_back(Describe(window, false));
  if (const QWidget* active = QApplication::activeWindow()) info.ActiveWindow = Describe(active, false);
  if (const QWidget* focus = QApplication::focusWidget()) info.FocusedControl = Describe(focus, true);
  return info;
}

void InstallScreenInfo(TExceptionHandler& handler) { handler.OnGetScreenInfo = [] { return CurrentScreenInfo(); }; }

}  // namespace notilo
