/*
 * Supports tests of the main window. TModalScript polls the top-level widgets every 5 ms and
 * answers each newly visible dialog with the next expected step. MainWinTest sets up the global
 * state the window works with, creates and shows the window, and can replace the gradebook opening
 * with a local one. SetUp registers the persistence layer, visitors and mediators once per
 * process, then sets remote mode and the loader; TearDown destroys the window before closing the
 * databank and resetting the same globals.
 */
#include "tests/ui/mainwin_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "core/status.h"
#include "opf/tipersistence.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/common/actions.h"
#include "ui/common/guitools.h"

namespace notilo::testing {

// Qt timers also fire inside the nested event loop of a modal dialog, so polling goes on while a
// dialog waits for input.
TModalScript::TModalScript() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

void TModalScript::Expect(const std::string& className, TStep step) {
  steps_.push_back({className, std::move(step)});
}

void TModalScript::Poll() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    // The "scripted" property marks a dialog as handled, so a dialog still visible at the next
    // poll is not handled twice.
    if (dialog == nullptr || !dialog->isVisible() || dialog->property("scripted").toBool()) continue;
    dialog->setProperty("scripted", true);
    const std::string className = WindowClassName(dialog);
    seen_.push_back(className);
    // Only the front step is matched: a dialog of another class, or one arriving after all steps
    // are used, is recorded, rejected and fails the test.
    if (steps_.empty() || steps_.front().ClassName != className) {
      ADD_FAILURE() << "Unexpected dialog " << className;
      dialog->reject();
      continue;
    }
    // The step is taken off the queue before it runs, so the queue already points at the next step
    // while this one works.
    const TStep step = std::move(steps_.front().Step);
    steps_.pop_front();
    step(*dialog);
  }
}

void MainWinTest::SetUp() {
  UiTest::SetUp();
  InitStatus();
  // A function-local static runs these registrations once per test process rather than once per
  // test.
  static const bool registered = [] {
    GTIOPFManager().SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
    RegisterRESTVisitors();
    RegisterMediators();
    RegisterFallBackMediators();
    return true;
  }();
  (void)registered;
  // Each test starts in remote mode with the default loader installed and no website connection.
  GRemoteMode = true;
  InstallNotiloLoader();
  GWebSiteComm.reset();
}

void MainWinTest::TearDown() {
  // The window goes first, before the databank and globals it may still refer to are torn down.
  form_.reset();
  CloseDatabank();
  GWebSiteComm.reset();
  InstallNotiloLoader();
  GRemoteMode = true;
  DoneStatus();
  UiTest::TearDown();
}

TMainForm& MainWinTest::Form() {
  // Created on first use and then reused for the rest of the test.
  if (!form_) form_ = std::make_unique<TMainForm>();
  return *form_;
}

TMainForm& MainWinTest::ShowForm() {
  TMainForm& form = Form();
  form.show();
  // The first showing runs once the window is on screen.
  QTest::qWait(1);
  QCoreApplication::processEvents();
  return form;
}

void MainWinTest::UseLocalOpening() {
  // The handler ignores the connection strings and uses only the ID: it records it and makes an
  // empty gradebook with that OID current.
  SetOpenNotiloHandler([this](const std::string&, const std::string&, const std::string&, const std::string&, int id) {
    openedIDs_.push_back(id);
    auto notilo = std::make_unique<TNotilo>();
    notilo->OID().SetAsInt64(id);
    SetGNotilo(std::move(notilo));
  });
}

void MainWinTest::OpenFakeNotilo(const std::string& name, bool forced) {
  UseLocalOpening();
  TDatabank* entry = GEnvironment()->Databanken().AddDatabank(name, TEnvironment::CurrentSchooljaar());
  entry->SetID(7);
  entry->SetForced(forced);
  OpenDatabank(entry, false);
}

// close() returns false when the window refuses to close.
bool MainWinTest::TryClose() { return Form().close(); }

void MainWinTest::Trigger(QAction* action) {
  // Enabled states are brought up to date before triggering, as they would be before a click.
  FlushActionUpdates();
  action->trigger();
}

std::vector<std::string> MainWinTest::Questions() const {
  std::vector<std::string> questions;
  // Only prompts of the Message kind are collected; other kinds are left out.
  for (const TPromptRequest& r : Asked())
    if (r.Kind == TPromptKind::Message) questions.push_back(r.Caption + "|" + r.Text);
  return questions;
}

}  // namespace notilo::testing
