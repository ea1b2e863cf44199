#pragma once
// The points window on a gradebook that lives on a stand-in school web
// service: made there through the program's own save groups, opened again
// from the server, and shown with its first group loaded. The commands then
// run through the window's actions and their dialogs are answered by
// scripted steps.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/ovixwebclient.h"
#include "server/restvisitor.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/print/dmprint.h"

class QAction;

namespace notilo {
class TPuntenForm;
class TPuntColumnMediator;
}  // namespace notilo

namespace notilo::testing {

class CommandsTest : public UiTest {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Makes the gradebook on the stand-in and opens it again from there.
  //   groups "3A" (subjects "Wiskunde" and "Frans", pupils Peeters, Dubois,
  //   Janssens), "3B" (subject "Geschiedenis", no pupils) and "3C" (nothing);
  //   Wiskunde: T1 (entered, max 20, October), T2 (entered, max 10,
  //   January), TOT (calculated "T1+T2", sent, January); Frans: F1 (entered,
  //   November); points: T1 Peeters 15, Dubois 8; T2 Peeters 7, Janssens 9;
  //   F1 Peeters 6. Evaluation types "TOETS" and, unless `withTotaal` is
  //   false, "TOTAAL".
  // With `localFile` set, the gradebook is made in that file (local mode,
  // its visitors registered by the test) and opened again from it.
  void OpenGradebook(bool withTotaal = true);
  // Creates and shows the window, which loads its first group.
  TPuntenForm& ShowForm();
  // Runs the action as the teacher would, after the enabling rules caught up.
  void Trigger(QAction* action);
  bool Enabled(QAction* action);

  // "METHOD resource[/id]" of every REST request since the last clearing.
  std::vector<std::string> RESTRequests();
  void ClearRequests() { standIn->ClearRequests(); }
  // The stand-in's injected faults ("500@N": the Nth request from now fails).
  void SetFaults(const std::string& spec);
  // The server's records of a resource whose member has the value.
  std::vector<TJSON> Records(const std::string& resource, const char* member, int64_t value);

  TGroep* Groep(const std::string& omschrijving) const;
  TVak* Vak(TGroep* groep, const std::string& naam) const;
  TBaseToets* Toets(const std::string& code) const;
  TLeerling* Leerling(const std::string& naam) const;
  // The group's live point of the pupil in the column, none when absent.
  TBasePunt* Punt(TLeerling* leerling, TBaseToets* toets) const;
  // Makes the column of the test current in the grid.
  void SelectToets(TBaseToets* toets);
  // The codes of the grid's test columns, left to right.
  std::vector<std::string> GridCodes() const;
  // The codes of the window's test list.
  std::vector<std::string> ListCodes() const;
  TPuntColumnMediator* Column(TBaseToets* toets) const;
  // What the grid shows for the pupil in the test's column.
  std::string CellText(TBaseToets* toets, const std::string& naam) const;
  // The colour code the grid gives the header of the test's column.
  int32_t HeaderColor(TBaseToets* toets) const;

  // Runs `step` on the modal dialog of class T as soon as it shows and, for
  // a dialog that prepares itself after showing, once `ready` holds.
  template <class T, class F>
  void WhenModal(F step, std::function<bool(T&)> ready = {}) {
    Poll<T>(std::function<void(T&)>(step), std::move(ready), 0);
  }
  // A scripted step clicks or presses a widget; the dialog ends as it would.
  static void Click(QWidget* widget);

  // Every print or design window shown, by class name, and the text lines of
  // every preview shown.
  std::vector<std::string> WindowsShown;
  std::vector<std::vector<std::string>> PreviewLines;

  static std::unique_ptr<TUiStandIn> standIn;
  TOvixWebClient client;
  TWebSiteComm comm;
  TWebSiteRESTConnection connection{comm};
  QPointer<TPuntenForm> form;
  int notiloID = 0;
  std::string tempDir;
  std::string localFile;

private:
  template <class T>
  void Poll(std::function<void(T&)> step, std::function<bool(T&)> ready, int tries) {
    QTimer::singleShot(tries == 0 ? 0 : 10, context_.get(), [this, step, ready, tries] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog != nullptr && (!ready || ready(*dialog))) {
        step(*dialog);
        // A dialog that a step left open would wait for a person.
        QTimer::singleShot(0, context_.get(), [open = QPointer<T>(dialog)] {
          if (!open || !open->isVisible()) return;
          ADD_FAILURE() << T::staticMetaObject.className() << " stayed open";
          open->reject();
        });
        return;
      }
      if (tries > 500) {
        ADD_FAILURE() << "No " << T::staticMetaObject.className() << " was shown";
        return;
      }
      Poll<T>(step, ready, tries + 1);
    });
  }
  int AddPupil(const std::string& naam, const std::string& voornaam);

  std::unique_ptr<QObject> context_;
  TShowPrintWindow previousShow_;
};

}  // namespace notilo::testing
