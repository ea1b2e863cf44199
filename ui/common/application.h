#pragma once
// The program's application object: the command line and title for the core,
// and the backstop that keeps an exception that escaped every guard from
// crossing Qt's event dispatch.
#include <QApplication>
#include <QLocale>
#include <QString>

#include <string>
#include <vector>

#include "base/regional.h"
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

// Qt's own texts (standard buttons, the file, colour and print dialogs) in
// Dutch, whatever the system language: the program speaks Dutch throughout.
// False when the translations are not installed; the program then runs with
// Qt's English texts.
bool InstallQtTranslations(QCoreApplication& app);
// The locale whose month and day names the windows show.
QLocale DutchLocale();

// The locale of the number entries (spin boxes) for a system locale: the
// system's own when it writes numbers as the grid does, otherwise the Dutch
// (Belgian) one; never a thousands separator, typed or shown.
QLocale NumberLocale(const QLocale& system);
// The decimal separator of a locale's numbers and the program's one short
// date, "dd/mm/yyyy" with leading zeros in every locale.
TRegionalSettings RegionalSettingsFor(const QLocale& system);
// The regional settings of the run and the locale every spin box takes by
// default, both from the one system locale, so entries and the grid agree.
void ApplyRegionalSettings(const QLocale& system);
// The regional settings of the run from the system locale.
void InitRegionalSettings();

// The open windows, the active window and the focused control, for the crash
// report's environment section.
TScreenInfo CurrentScreenInfo();
// Lets the handler report the windows.
void InstallScreenInfo(TExceptionHandler& handler);

}  // namespace notilo
