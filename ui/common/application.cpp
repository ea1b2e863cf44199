/*
 * Runs the program's Qt application and supplies the pieces that depend on it: the command line
 * and title for the core, a last-resort catch around every event delivery, and Qt's Dutch
 * translations. It also picks, from the system locale, the locale that number entries use and the
 * regional settings the grid reads. Finally it describes the visible windows, the active window
 * and the focused control for the exception handler.
 */
#include "ui/common/application.h"

#include <QLibraryInfo>
#include <QLineEdit>
#include <QTranslator>
#include <QWidget>

#include <memory>

#include "core/apperrors.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/numberentry.h"

namespace notilo {

TNotiloApplication::TNotiloApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationTitle));
  InstallQtTranslations(*this);
}

std::vector<std::string> TNotiloApplication::Arguments() const {
  std::vector<std::string> args;
  const QStringList list = arguments();
  // Starts at 1 because entry 0 is the program's own path.
  for (int i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
  return args;
}

std::string TNotiloApplication::Title() const { return applicationName().toStdString(); }

bool TNotiloApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // An exception that escaped every guard is reported here and the event counts as not handled,
    // so it never unwinds through Qt's dispatch code.
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleCurrentException();
    return false;
  }
}

QLocale DutchLocale() { return QLocale(QLocale::Dutch, QLocale::Belgium); }

bool InstallQtTranslations(QCoreApplication& app) {
  // Parented to the application; if loading fails, the unique pointer deletes it, which also
  // removes it from the parent.
  auto translator = std::make_unique<QTranslator>(&app);
  if (!translator->load(DutchLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // The application object owns it from here.
  return QCoreApplication::installTranslator(translator.release());
}

namespace {

// Dates show one way whatever the locale, as the printed lists and the
// exports show them: two-digit day and month, four-digit year.
constexpr char kShortDateFormat[] = "dd/mm/yyyy";

bool IsPosixLocale(const QLocale& locale) { return locale.language() == QLocale::C; }

// A locale whose numbers are written in ASCII digits with "." or "," before
// the decimals, as the grid reads and writes them.
bool HasPlainNumbers(const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  return locale.zeroDigit() == QLatin1String("0") && locale.negativeSign() == QLatin1String("-") &&
         (separator == QLatin1String(".") || separator == QLatin1String(","));
}

}  // namespace

QLocale NumberLocale(const QLocale& system) {
  // The C (POSIX) locale and any locale with other digits, another minus sign or another decimal
  // mark fall back to Dutch (Belgium). For example, a locale whose zero digit is not the ASCII "0"
  // gets the Dutch one.
  QLocale locale = !IsPosixLocale(system) && HasPlainNumbers(system) ? system : DutchLocale();
  // "1.250" must never be read as 1250 where "." is the decimal separator elsewhere.
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

TRegionalSettings RegionalSettingsFor(const QLocale& system) {
  TRegionalSettings settings;
  // Safe to take the first character as Latin-1: both the plain system locales and the fallback
  // write a one-character ASCII separator.
  settings.DecimalSeparator = NumberLocale(system).decimalPoint().at(0).toLatin1();
  settings.ShortDateFormat = kShortDateFormat;
  return settings;
}

void ApplyRegionalSettings(const QLocale& system) {
  RegionalSettings() = RegionalSettingsFor(system);
  QLocale::setDefault(NumberLocale(system));
  // Only a full widget application gets the number entries; a bare core application still gets the
  // settings and the default locale.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) InstallNumberEntry(*app);
}

void InitRegionalSettings() { ApplyRegionalSettings(QLocale::system()); }

namespace {

TScreenObjectInfo Describe(const QWidget* widget, bool control) {
  TScreenObjectInfo info;
  if (control) {
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    // For a control, only a line edit reports text as its caption; any other control reports an
    // empty caption.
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
  // Hidden top-level widgets are left out; without an active window or a focused widget those
  // fields keep their default values.
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) info.Windows.push_back(Describe(window, false));
  if (const QWidget* active = QApplication::activeWindow()) info.ActiveWindow = Describe(active, false);
  if (const QWidget* focus = QApplication::focusWidget()) info.FocusedControl = Describe(focus, true);
  return info;
}

void InstallScreenInfo(TExceptionHandler& handler) { handler.OnGetScreenInfo = [] { return CurrentScreenInfo(); }; }

}  // namespace notilo
