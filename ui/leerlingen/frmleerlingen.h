#pragma once
// The groups-and-pupils window: the groups of the open gradebook and the
// members of the selected group. Groups are added, renamed and deleted here,
// pupils added and edited in the pupil dialog, and a pupil dragged onto a
// group becomes a member of that group too. The window also starts the
// synchronisation with the administration and prints a group's member list.
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "opf/tiobject.h"

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeView;

namespace notilo {

class TActionList;
class TBaseObjectList;
class TDisplayLid;
class TGroep;
class TGroepList;
class TLeerling;
class TtiListViewMediatorView;

inline constexpr char sSyncOnlyOnline[] =
    "Synchroniseren met de administratie kan alleen in online modus. Dit notiloje wordt lokaal bewaard.";
inline constexpr char sGroepNietVerwijderd[] = "De groep \"%s\" kon niet verwijderd worden.";
inline constexpr char sLeerlingNietVerwijderd[] = "De nieuwe leerling kon niet weer verwijderd worden.";
inline constexpr char sSelecteerGroepVoorPrint[] = "Gelieve eerst een groep leerlingen te selecteren.";

// What the member list drags: the pupil of the member under the mouse. It
// lets go of a pupil that is freed while the drag runs.
class TLeerlingDragObject : public QMimeData, public TtiObserver {
  Q_OBJECT
public:
  static constexpr const char* MimeType = "application/x-notilo-leerling";
  explicit TLeerlingDragObject(TLeerling* leerling);
  ~TLeerlingDragObject() override;
  TLeerling* Leerling() const { return leerling_; }
  void Update(TtiObject* subject, TNotifyOperation operation) override;

private:
  TLeerling* leerling_ = nullptr;
};

class TLeerlingForm : public QWidget, public TtiObserver {
  Q_OBJECT
public:
  // A window of its own (also with an owner); it frees itself when closed.
  explicit TLeerlingForm(QWidget* owner = nullptr);
  ~TLeerlingForm() override;

  TGroep* CurrentGroep() const { return currentGroep_; }
  // The group selected in the group list; none without a selection.
  TGroep* SelectedGroep() const;
  // The member selected in the member list; none without a selection.
  TDisplayLid* SelectedDisplayLid() const;
  TGroepList& Groepen() const { return *groepen_; }
  TBaseObjectList& Leden() const { return *leden_; }
  bool DesignNextPrint() const { return design_; }

  // Refills the group list from the gradebook, sorted by description, and
  // selects the current group again.
  void FillGroepen();
  // Makes the group current and shows its members (none: no group).
  void SelectGroep(TGroep* groep);
  // Selects the group's item in the group list (which makes it current).
  void SelectGroepInList(TGroep* groep);

  void GRInsertExecute();
  void GREditExecute();
  void GRDeleteExecute();
  void LLInsertExecute();
  void LLEditExecute();
  void LLDeleteExecute();
  void Synchronize(bool leerlingen);
  void ALLPrintExecute();

  // A drag object for a press at `pos` in the member list's viewport; none
  // unless a member is selected and a member with a pupil lies under it.
  std::unique_ptr<TLeerlingDragObject> CreateLeerlingDragObject(const QPoint& pos) const;
  // The group of the item at `pos` of the group list's viewport that may
  // take the dragged pupil; none when it may not.
  TGroep* DropTarget(const QMimeData* data, const QPoint& pos) const;
  // Gives the dragged pupil a membership of the group under `pos` and saves it.
  bool DropLeerling(const QMimeData* data, const QPoint& pos);

  void Update(TtiObject* subject, TNotifyOperation operation) override;

  QTreeView* LVGroepen() const { return LVGroepen_; }
  QTreeView* LVLeerlingen() const { return LVLeerlingen_; }
  QLabel* LLeerlingenInGroep() const { return LLeerlingenInGroep_; }
  QLabel* LHint() const { return LHint_; }
  QToolButton* SBSynchronizeGroepen() const { return SBSynchronizeGroepen_; }
  QToolButton* SBSynchronizeLeerlingen() const { return SBSynchronizeLeerlingen_; }
  QToolButton* SBPrint() const { return SBPrint_; }
  QPushButton* BClose() const { return BClose_; }
  TtiListViewMediatorView* GroepenMediator() const { return groepenMediator_.get(); }
  TtiListViewMediatorView* LedenMediator() const { return ledenMediator_.get(); }
  TActionList* Actions() const { return actions_; }

  QAction* GRInsert() const { return GRInsert_; }
  QAction* GREdit() const { return GREdit_; }
  QAction* GRDelete() const { return GRDelete_; }
  QAction* AGroepSync() const { return AGroepSync_; }
  QAction* LLInsert() const { return LLInsert_; }
  QAction* LLEdit() const { return LLEdit_; }
  QAction* LLDelete() const { return LLDelete_; }
  QAction* ALLSync() const { return ALLSync_; }
  QAction* ALLPrint() const { return ALLPrint_; }

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void createActions();
  void createControls();
  void clearGroepen();
  void observeGroepen(bool observe);
  void groepFreed(TtiObject* groep);
  void updateSyncButtons();

  std::unique_ptr<TGroepList> groepen_;
  std::unique_ptr<TBaseObjectList> leden_;
  // Declared after the lists: they go before the lists they show.
  std::unique_ptr<TtiListViewMediatorView> groepenMediator_;
  std::unique_ptr<TtiListViewMediatorView> ledenMediator_;
  TGroep* currentGroep_ = nullptr;
  // The gradebook's group list, observed so that a group added or freed
  // elsewhere never leaves this window holding it.
  TtiObject* observedGroepen_ = nullptr;
  bool design_ = false;
  bool syncAllowed_ = false;
  std::string title_;

  TActionList* actions_ = nullptr;
  QAction* GRInsert_ = nullptr;
  QAction* GREdit_ = nullptr;
  QAction* GRDelete_ = nullptr;
  QAction* AGroepSync_ = nullptr;
  QAction* LLInsert_ = nullptr;
  QAction* LLEdit_ = nullptr;
  QAction* LLDelete_ = nullptr;
  QAction* ALLSync_ = nullptr;
  QAction* ALLPrint_ = nullptr;

  QTreeView* LVGroepen_ = nullptr;
  QTreeView* LVLeerlingen_ = nullptr;
  QLabel* LLeerlingenInGroep_ = nullptr;
  QLabel* LHint_ = nullptr;
  QToolButton* SBSynchronizeGroepen_ = nullptr;
  QToolButton* SBSynchronizeLeerlingen_ = nullptr;
  QToolButton* SBPrint_ = nullptr;
  QPushButton* BClose_ = nullptr;
};

}  // namespace notilo
