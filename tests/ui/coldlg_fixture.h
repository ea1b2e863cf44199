#pragma once
// Window tests of the column dialogs: an open gradebook with two groups, their
// subjects, evaluation types and helpers for pupils, columns and points; the
// save and read groups run a recording visitor that settles each saved object
// as the server would; and scripts for the dialogs the code under test shows
// modally.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "core/mdlnotilo_toets.h"
#include "tests/ui/ui_fixture.h"

namespace notilo::testing {

struct TVisit {
  std::string Group;
  const TtiObject* Object;
};

class ColDlgTest : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  TGroep* AddGroep(const std::string& omschrijving);
  TVak* AddVak(TGroep* inGroep, const std::string& code, const std::string& naam);
  TLeerling* AddLeerling(const std::string& naam, TGroep* inGroep = nullptr);
  // A saved (clean) entered column of the subject.
  TIngaveToets* AddIngave(const std::string& code, double maximum, TVak* inVak = nullptr,
                          TValueType valueType = vtNumerical);
  TBerekenToets* AddBereken(const std::string& code, const std::string& formule, TVak* inVak = nullptr);
  // A saved point with a number (none when `value` is negative).
  TBasePunt* SetPunt(TLeerling* leerling, TBaseToets* toets, double value);

  // The objects each run of the group started on, in order.
  std::vector<const TtiObject*> Saved(const std::string& group) const;
  bool WasSaved(const std::string& group, const TtiObject* object) const;
  void ClearVisits();
  // The next runs of the group fail with this message (until Heal).
  void FailGroup(const std::string& group, const std::string& message);
  void Heal();

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* toetsType = nullptr;
  TTypeBeoordeling* totaalType = nullptr;
  TTypeBeoordeling* taakType = nullptr;

private:
  bool savedRemoteMode_ = true;
};

// Runs `script` on the modal dialog of class T as soon as it is shown. A
// dialog still waiting five seconds later is closed and the test fails.
template <class T>
void OnModal(std::function<void(T&)> script) {
  QTimer::singleShot(0, [script] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<T*>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "No modal " << T::staticMetaObject.className() << " was shown";
      if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
      return;
    }
    QPointer<QDialog> watched(dialog);
    QTimer::singleShot(5000, [watched] {
      if (watched != nullptr && watched->isVisible()) {
        ADD_FAILURE() << "The dialog waited for the teacher";
        watched->reject();
      }
    });
    script(*dialog);
  });
}

// Whether the time of a date-time is the same minute.
bool SameMinute(TDateTime a, TDateTime b);

}  // namespace notilo::testing
