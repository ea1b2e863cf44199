#pragma once
// The groups-and-pupils window over a small gradebook: groups "1B Frans"
// (Janssens), "2C leeg" (nothing) and "3A wiskunde" (subject WIS; Peeters,
// Dubois, Claes). Locally a store stands in for local storage and records
// what was saved; remotely the gradebook lives on a stand-in web service.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/restrow.h"
#include "server/restvisitor.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/leerlingen/frmleerlingen.h"

namespace notilo::testing {

// One "Save <class> <state before>" per object the local store saved, in order.
std::vector<std::string>& LocalSaves();

class GroepenTest : public UiTest {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The gradebook in memory, every list read (working locally).
  void MakeLocalGradebook();
  // The gradebook made on the stand-in (working with the server).
  void MakeRemoteGradebook();
  TLeerling* AddLeerling(TGroep* groep, const std::string& naam, const std::string& voornaam, const std::string& klas,
                         int nummer);

  // Makes and shows the window.
  TLeerlingForm& OpenForm();
  TLeerlingForm& Form() { return *form; }
  void Flush();

  // Runs `drive` on the first modal dialog of class T that shows, once
  // `ready` holds for it, and ends the dialog with a failure when it is still
  // open five seconds later. The check runs from a timer, never nested in
  // the dialog's own work.
  template <class T>
  void WhenModal(std::function<void(T&)> drive, std::function<bool(T&)> ready = {}) {
    auto* poll = new QTimer(timers_.get());
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, drive, ready, ticks] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr || (ready && !ready(*dialog))) {
        if (++*ticks > 1000) {
          ADD_FAILURE() << "No " << T::staticMetaObject.className() << " was ready";
          poll->stop();
          if (dialog != nullptr) dialog->reject();
        }
        return;
      }
      poll->stop();
      QPointer<T> guarded(dialog);
      drive(*dialog);
      if (guarded && guarded->isVisible())
        QTimer::singleShot(5000, guarded.data(), [guarded] {
          ADD_FAILURE() << "The dialog waited for the teacher";
          guarded->reject();
        });
    });
    poll->start(10);
  }

  // The texts of a list view's column, row by row.
  static std::vector<std::string> Column(const QTreeView& view, int column = 0);
  // The centre of a row of a list view, in its viewport.
  static QPoint RowCenter(const QTreeView& view, int row);
  static void SelectRow(QTreeView& view, int row);
  // A double click on a row, after the click a teacher makes first.
  static void DoubleClickRow(QTreeView& view, int row);
  // A drag entering `target`, moving to `at` and, with `drop` set, dropped
  // there, as Qt delivers them; whether the last of them was accepted.
  static bool SendDrag(QWidget& target, const QMimeData* data, const QPoint& at, bool drop);
  // The row whose first column, or the given column, reads `text`; -1 when none.
  static int RowOf(const QTreeView& view, const std::string& text, int column = 0);

  // "METHOD resource[/id]" of every REST request since the last clearing.
  std::vector<std::string> RESTRequests();
  // The stand-in's rows of a resource for this gradebook.
  TJSONData ServerRows(const std::string& resource);
  // Creates a record on the stand-in directly; its ID.
  int PostRecord(const std::string& resource, const TJSONData& row);

  static std::unique_ptr<TUiStandIn> standIn;
  QPointer<TLeerlingForm> form;
  TNotilo* notilo = nullptr;
  TGroep* g1B = nullptr;
  TGroep* g2C = nullptr;
  TGroep* g3A = nullptr;
  TLeerling* janssens = nullptr;
  TLeerling* peeters = nullptr;
  TLeerling* dubois = nullptr;
  TLeerling* claes = nullptr;
  int notiloID = 0;

private:
  void BuildModel(bool remote);
  std::unique_ptr<QObject> timers_;
  std::unique_ptr<TEnvironment> connectionConfig_;
  std::unique_ptr<TWebSiteComm> comm_;
  std::unique_ptr<TWebSiteRESTConnection> connection_;
  bool savedRemoteMode_ = true;
  int nextID_ = 7000;
};

}  // namespace notilo::testing
