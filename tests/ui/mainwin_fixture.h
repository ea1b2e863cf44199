#pragma once
// The main window under test: a status stack of its own, the persistence
// registrations of the run, GRemoteMode from the test's configuration, and a
// script that plays the teacher in the modal dialogs the window opens.
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"
#include "ui/main/frmmain.h"

class QAction;
class QDialog;

namespace notilo::testing {

// Handles each modal dialog that appears with the next step; a dialog the
// script does not expect is rejected and fails the test, so no test hangs.
class TModalScript {
public:
  using TStep = std::function<void(QDialog&)>;

  TModalScript();
  // The next dialog must be of the class (name without namespace).
  void Expect(const std::string& className, TStep step);
  bool Done() const { return steps_.empty(); }
  // The class names of the dialogs seen, in order.
  const std::vector<std::string>& Seen() const { return seen_; }

private:
  void Poll();
  struct TExpected {
    std::string ClassName;
    TStep Step;
  };
  std::deque<TExpected> steps_;
  std::vector<std::string> seen_;
  QTimer timer_;
};

class MainWinTest : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the window (FormCreate), once per test.
  TMainForm& Form();
  // Shows the window and runs its first showing (FormShow) to the end.
  TMainForm& ShowForm();
  // Opening a gradebook makes an empty one current without a server.
  void UseLocalOpening();
  // Opens a gradebook through the core's opening, as the window does.
  void OpenFakeNotilo(const std::string& name, bool forced = false);
  // Closes the window as the teacher does; whether it closed.
  bool TryClose();
  // Runs a command as its button does, with its enabled state brought up to date first.
  static void Trigger(QAction* action);
  // Every message asked through the prompt seam, as "caption|text".
  std::vector<std::string> Questions() const;

  std::unique_ptr<TMainForm> form_;
  // The IDs the fake opening was asked for.
  std::vector<int> openedIDs_;
};

}  // namespace notilo::testing
