#include "ui/common/application.h"

#include <QLibraryInfo>
#include <QLineEdit>
#include <QTranslator>
#include <QWidget>

#include <memory>

#include "core/apperrors.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"

namespace notilo {

TNotiloApplication::TNotiloApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationTitle));
  InstallQtTranslations(*this);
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

QLocale DutchLocale() { return QLocale(QLocale::Dutch, QLocale::Belgium); }

bool InstallQtTranslations(QCoreApplication& app) {
  auto translator = std::make_unique<QTranslator>(&app);
  if (!translator->load(DutchLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // The application object owns it from here.
  return QCoreApplication::installTranslator(translator.release());
}

std::string RegionalDatePattern(const QString& qtFormat) {
  std::string pattern;
  // A weekday name goes with the separator after it.
  bool afterWeekday = false;
  for (qsizetype i = 0; i < qtFormat.size();) {
    const QChar c = qtFormat[i];
    qsizetype run = 1;
    while (i + run < qtFormat.size() && qtFormat[i + run] == c) ++run;
    i += run;
    if (c == 'd' && run > 2) {
      afterWeekday = true;
      continue;
    }
    // Month names become numbers: the program shows dates in digits.
    if (c == 'd')
      pattern += run == 1 ? "d" : "dd";
    else if (c == 'M')
      pattern += run == 1 ? "m" : "mm";
    else if (c == 'y')
      pattern += run <= 2 ? "yy" : "yyyy";
    else if (c.isLetter() || c == '\'' || c.unicode() >= 0x80)
      continue;
    else {
      if (!afterWeekday) pattern.append(static_cast<size_t>(run), c.toLatin1());
      continue;
    }
    afterWeekday = false;
  }
  return pattern;
}

namespace {

// Day, month and year in digits, each once, with one visible separator between
// them: "12 12 2026" or "12122026" cannot be read back with certainty.
bool UsableDatePattern(const std::string& pattern) {
  std::string letters;
  std::string separators;
  for (char c : pattern) {
    if (c == 'd' || c == 'm' || c == 'y') {
      if (letters.empty() || letters.back() != c) letters += c;
    } else {
      separators += c;
    }
  }
  if (letters.size() != 3 || letters.find('d') == std::string::npos || letters.find('m') == std::string::npos ||
      letters.find('y') == std::string::npos)
    return false;
  if (separators.empty()) return false;
  for (char c : separators)
    if (c != separators.front() || c == ' ') return false;
  return true;
}

std::string WithFourDigitYear(std::string pattern) {
  const size_t at = pattern.find('y');
  if (at == std::string::npos) return pattern;
  size_t end = at;
  while (end < pattern.size() && pattern[end] == 'y') ++end;
  pattern.replace(at, end - at, "yyyy");
  return pattern;
}

bool IsPosixLocale(const QLocale& locale) { return locale.language() == QLocale::C; }

}  // namespace

TRegionalSettings RegionalSettingsFor(const QLocale& system) {
  const QLocale locale = IsPosixLocale(system) ? DutchLocale() : system;
  TRegionalSettings settings;
  const QString separator = locale.decimalPoint();
  settings.DecimalSeparator = separator.size() == 1 && (separator[0] == '.' || separator[0] == ',')
                                  ? static_cast<char>(separator[0].toLatin1())
                                  : ',';
  std::string pattern = WithFourDigitYear(RegionalDatePattern(locale.dateFormat(QLocale::ShortFormat)));
  if (!UsableDatePattern(pattern))
    pattern = WithFourDigitYear(RegionalDatePattern(DutchLocale().dateFormat(QLocale::ShortFormat)));
  settings.ShortDateFormat = pattern;
  return settings;
}

void InitRegionalSettings() { RegionalSettings() = RegionalSettingsFor(QLocale::system()); }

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
