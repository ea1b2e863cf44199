#pragma once
// The synchronisation dialog: the administration's lesson groups proposed as
// new groups of the gradebook (shaped by dragging sources onto them), then the
// membership changes of every group; both as ticked action trees that are
// executed on request, after which the gradebook is saved.
#include <QDialog>
#include <QMimeData>

#include <memory>
#include <string>
#include <vector>

#include "core/status.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace notilo {

class TActionList;
class TAddGroepAction;
class TBronDataList;
class TBronLeerlingList;
class TBronWithleerlingDataMediator;
class TCreateGroepen;
class TDisplayBronData;
class TDisplayBronDataList;
class TLesGroepList;
class TWebSiteComm;
class TtiListViewMediatorView;
class TUpdateActionMediator;
class TUpdateLeerlingen;

// What a source dragged from the administration's list carries.
class TBronDragObject : public QMimeData {
  Q_OBJECT
public:
  static constexpr const char* MimeType = "application/x-notilo-bron";
  explicit TBronDragObject(TDisplayBronData* bron);
  TDisplayBronData* Bron() const { return bron_; }

private:
  TDisplayBronData* bron_;
};

class TSynchronizeForm : public QDialog {
  Q_OBJECT
public:
  explicit TSynchronizeForm(QWidget* parent = nullptr);
  ~TSynchronizeForm() override;

  bool LeerlingenOnly() const { return leerlingenOnly_; }
  void SetLeerlingenOnly(bool value) { leerlingenOnly_ = value; }

  // Loads the pupils page with the pupils-only flag, else the groups page;
  // once, when the dialog is first shown.
  void FormShow();
  // Each page is loaded at most once; a failed logon loads nothing.
  void LoadGroepenPage();
  void LoadLeerlingenPage();
  bool GroepenLoaded() const { return groepenLoaded_; }
  bool LeerlingenLoaded() const { return leerlingenLoaded_; }
  bool GroepenExecuted() const { return groepenExecuted_; }
  bool LeerlingenExecuted() const { return leerlingenExecuted_; }
  // A page failed while it was read: every command is off.
  bool Failed() const { return failed_; }
  // The last save of the gradebook failed: what it did not store waits for
  // the next save, which the pupils step makes first.
  bool SaveFailed() const { return saveFailed_; }

  // The command of BSynchronize: executes the page shown (each page once) or
  // moves on to the pupils, then saves the gradebook.
  void ASynchronizeExecute();
  // Sets the command's caption; true when it may run.
  bool ASynchronizeUpdate();

  // A drag object for the source under the point (viewport coordinates of
  // LVBronnen); none when no source is there.
  std::unique_ptr<TBronDragObject> LVBronnenStartDrag(const QPoint& position);
  // The proposed group that a drop of the data at the point (viewport
  // coordinates of TVGroepen) would go to; none when the drop is refused.
  TAddGroepAction* DropTarget(const QMimeData* data, const QPoint& position) const;
  bool TVGroepenDragOver(const QMimeData* data, const QPoint& position) const;
  void TVGroepenDragDrop(const QMimeData* data, const QPoint& position);
  void TVGroepenDblClick();
  void TVGroepenSelectionChanged();
  void SBRenameClick();
  void SBAddGroepClick();
  void TVLeerlingActiesDblClick();

  // The dialog's status handler: LStatus shows the message at once.
  void DisplayStatus(const std::string& message);

  TCreateGroepen* CreateGroepen() const { return createGroepen_.get(); }
  TUpdateLeerlingen* UpdateLeerlingen() const { return updateLeerlingen_.get(); }
  TDisplayBronDataList* DisplayBronnen() const { return displayBronnen_.get(); }
  TtiListViewMediatorView* BronnenMediator() const { return bronnenMediator_.get(); }
  TUpdateActionMediator* GroepenMediator() const { return groepenMediator_.get(); }
  TBronWithleerlingDataMediator* BronLeerlingenMediator() const { return bronLeerlingenMediator_.get(); }
  TUpdateActionMediator* LeerlingActiesMediator() const { return leerlingActiesMediator_.get(); }

  QTabWidget* PCsynchronize() const { return PCsynchronize_; }
  QWidget* TSGroepen() const { return TSGroepen_; }
  QWidget* TSleerlingen() const { return TSleerlingen_; }
  QTreeView* LVBronnen() const { return LVBronnen_; }
  QTreeView* TVGroepen() const { return TVGroepen_; }
  QToolButton* SBRename() const { return SBRename_; }
  QToolButton* SBAddGroep() const { return SBAddGroep_; }
  QTreeView* TVBronLeerlingen() const { return TVBronLeerlingen_; }
  QTreeView* TVLeerlingActies() const { return TVLeerlingActies_; }
  QLabel* LStatus() const { return LStatus_; }
  QPushButton* BSynchronize() const { return BSynchronize_; }
  QPushButton* BClose() const { return BClose_; }
  QAction* ASynchronize() const { return ASynchronize_; }
  TActionList* Actions() const { return actions_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The fetches and the analysis of a page, after the logon; may raise halfway.
  void FetchGroepen(TWebSiteComm& comm);
  void FetchLeerlingen(TWebSiteComm& comm);
  void PreparationFailed();
  // The gradebook's groups that an earlier run left without some of their
  // lesson group's sources, by name.
  std::vector<std::string> UnlinkedGroepen(TWebSiteComm& comm);
  // What the teacher is told about incomplete groups.
  std::string UnlinkedMessage(const std::vector<std::string>& unlinked) const;
  // Says which groups are incomplete and shows the groups page, which
  // proposes to complete them; the pupils page may then be loaded again.
  void BackToGroepen(TWebSiteComm& comm, const std::vector<std::string>& unlinked);
  // The pupils page's trees over the proposed actions.
  void ShowLeerlingActies();
  // Saves the open gradebook; on failure the box says `notSaved` and names what is not stored.
  bool SaveGradebook(const char* notSaved);
  // "Naar leerlingen": the pupils page, after the groups are stored.
  void ToLeerlingen();
  void ExecuteGroepen();
  void ExecuteLeerlingen();
  void SynchronizeLeerlingIDs();
  bool OnGroepenPage() const;
  bool GroepenToExecute() const;
  void UpdateButtons();

  bool leerlingenOnly_ = false;
  bool shownOnce_ = false;
  bool shown_ = false;
  bool busy_ = false;
  bool groepenLoaded_ = false;
  bool leerlingenLoaded_ = false;
  bool groepenExecuted_ = false;
  bool leerlingenExecuted_ = false;
  bool failed_ = false;
  bool saveFailed_ = false;
  TStatusEvent previousStatus_;

  // The records first: the models' actions and the trees refer to them.
  std::unique_ptr<TLesGroepList> lesGroepen_;
  std::unique_ptr<TDisplayBronDataList> displayBronnen_;
  std::unique_ptr<TBronDataList> leerlingBronnen_;
  std::vector<std::unique_ptr<TBronLeerlingList>> bronLeerlingen_;
  std::unique_ptr<TCreateGroepen> createGroepen_;
  std::unique_ptr<TUpdateLeerlingen> updateLeerlingen_;
  std::unique_ptr<TtiListViewMediatorView> bronnenMediator_;
  std::unique_ptr<TUpdateActionMediator> groepenMediator_;
  std::unique_ptr<TBronWithleerlingDataMediator> bronLeerlingenMediator_;
  std::unique_ptr<TUpdateActionMediator> leerlingActiesMediator_;

  QTabWidget* PCsynchronize_ = nullptr;
  QWidget* TSGroepen_ = nullptr;
  QWidget* TSleerlingen_ = nullptr;
  QTreeView* LVBronnen_ = nullptr;
  QTreeView* TVGroepen_ = nullptr;
  QToolButton* SBRename_ = nullptr;
  QToolButton* SBAddGroep_ = nullptr;
  QTreeView* TVBronLeerlingen_ = nullptr;
  QTreeView* TVLeerlingActies_ = nullptr;
  QLabel* LStatus_ = nullptr;
  QPushButton* BSynchronize_ = nullptr;
  QPushButton* BClose_ = nullptr;
  QAction* ASynchronize_ = nullptr;
  TActionList* actions_ = nullptr;
};

// Shows the dialog modally, on its pupils page with `leerlingenOnly`; true
// only for an OK result, which none of the dialog's ways of closing gives:
// callers act on what the dialog did.
bool ShowSynchronize(bool leerlingenOnly);

}  // namespace notilo
