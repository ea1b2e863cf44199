#pragma once
// The points window: the gradebook's groups on the left, one tab per subject
// of the selected group above the points grid, the filter buttons left of the
// grid and the command buttons on the right. One window at a time, made on
// first use and freed when closed.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "core/status.h"

class QAction;
class QLabel;
class QSplitter;
class QStatusBar;
class QTabBar;
class QToolButton;
class QTreeView;

namespace notilo {

class TActionList;
class TBaseObjectList;
class TBaseToets;
class TBaseToetsList;
class TDrawGrid;
class TGroep;
class TGroepList;
class TLeerling;
class TObserverBridge;
class TPuntenGridMediator;
class TTabControlMediator;
class TtiListViewMediatorView;
class TVak;
class TWebSiteComm;
class TtiObject;

inline constexpr char sPuntenFormCaption[] = "Ingave beoordelingen en resultaten";
inline constexpr char sHideGroepen[] = "Lijst leerlingengroepen verbergen";
inline constexpr char sShowGroepen[] = "Lijst leerlingengroepen tonen";
inline constexpr char sNoVakServer[] = "Kan geen vakken ophalen zonder verbinding met server";

class TPuntenForm : public QWidget {
  Q_OBJECT
public:
  explicit TPuntenForm(QWidget* owner = nullptr);
  ~TPuntenForm() override;

  // The gradebook is about to be closed or replaced: the window lets go of
  // every model object at once and closes without asking.
  void CloseNotilo();

  // Whether points of the current column may be entered; with `showMessage`
  // the reason for a refusal is shown.
  bool CanEditPunten(bool showMessage);

  // State the commands and the tests look at.
  TGroep* CurrentGroep() const { return currentGroep_; }
  // The subject of the selected tab, or none.
  TVak* CurrentVak() const;
  // The test of the grid's current column, or none.
  TBaseToets* CurrentToets() const;
  // The current subject's test columns (not owning).
  TBaseToetsList* Toetsen() const { return toetsen_.get(); }
  // The rows of the grid: one TDisplayLid per shown membership (owning).
  TBaseObjectList* Leden() const { return leden_.get(); }
  // Every group of the gradebook, by description (not owning).
  TGroepList* Groepen() const { return groepen_.get(); }
  TPuntenGridMediator* GridMediator() const { return gridMediator_.get(); }
  TTabControlMediator* VakMediator() const { return vakMediator_.get(); }
  bool DesignRequest() const { return designRequest_; }

  // Reads what of the group is still empty, shows it and makes it current.
  void LoadGroep(TGroep* groep);
  // Reads the group's lists that are still empty (the subjects unless clean).
  void ReadGroepData(TGroep* groep);
  // Members, subject tabs and the first subject of the group.
  void ShowGroep(TGroep* groep);
  // Fills the test list with the subject's columns and rebuilds the grid;
  // with `selectTab` the subject's tab becomes current first.
  void SelectVak(TVak* vak, bool selectTab);
  // Fetches the group's subjects from the administration and saves the new ones.
  void ImportVakken(TGroep* groep);
  // Shows the group selected in the group list again.
  void ShowSelectedGroep();
  // Replaces the grid mediator with a new, inactive one over the same lists.
  void RecreateGridMediator();
  // The group selected in the group list, or none.
  TGroep* SelectedGroep() const;
  // Selects the group in the group list, which loads it.
  void SelectGroep(TGroep* groep);

  void UpdateFilterButtons();
  void UpdateShowHide();
  // Toggles the visibility of the group panel.
  void SBShowHideClick();
  // The text the grid shows as hint over the cell (empty: none).
  std::string GridHint(int col, int row) const;

  // The window's controls, named as designed.
  QWidget* PGroepen = nullptr;
  QLabel* LGroepen = nullptr;
  QTreeView* LVGroepen = nullptr;
  QSplitter* SPGroepen = nullptr;
  QToolButton* SBShowHide = nullptr;
  QTabBar* TCVakken = nullptr;
  QToolButton* SBAddVak = nullptr;
  QToolButton* SBEditVak = nullptr;
  QToolButton* SBDeleteVak = nullptr;
  QToolButton* SBFilterTrimester1 = nullptr;
  QToolButton* SBFilterTrimester2 = nullptr;
  QToolButton* SBFilterTrimester3 = nullptr;
  QToolButton* SBFilterIngaveToets = nullptr;
  QToolButton* SBFilterBerekenToets = nullptr;
  QToolButton* SBFilterTypeBeoordeling = nullptr;
  TDrawGrid* GPunten = nullptr;
  QToolButton* SBAddIngaveToets = nullptr;
  QToolButton* SBAddTotaalToets = nullptr;
  QToolButton* SBEditToets = nullptr;
  QToolButton* SBDeleteToets = nullptr;
  QToolButton* SBIngavePunten = nullptr;
  QToolButton* SBCopyToets = nullptr;
  QToolButton* SBImportToetsen = nullptr;
  QToolButton* SBUploadPunten = nullptr;
  QToolButton* SBPrint = nullptr;
  QToolButton* SBExport = nullptr;
  QToolButton* SBClose = nullptr;
  QStatusBar* SBPunten = nullptr;
  QLabel* SBPuntenPanel0 = nullptr;
  QLabel* SBPuntenPanel1 = nullptr;

  // The commands (every one disabled while IsProcessing).
  TActionList* Actions = nullptr;
  QAction* AAddVak = nullptr;
  QAction* AEditVak = nullptr;
  QAction* ADeleteVak = nullptr;
  QAction* AAddIngaveToets = nullptr;
  QAction* AAddTotaalToets = nullptr;
  QAction* AEditToets = nullptr;
  QAction* ADeleteToets = nullptr;
  QAction* AIngavePunten = nullptr;
  QAction* ACopyIngaveToets = nullptr;
  QAction* AImportToetsen = nullptr;
  QAction* AUploadPunten = nullptr;
  QAction* APrint = nullptr;
  QAction* AExport = nullptr;
  QAction* AExit = nullptr;
  // The filters, which stay usable while processing.
  TActionList* FilterActions = nullptr;
  QAction* AFilterTrimester1 = nullptr;
  QAction* AFilterTrimester2 = nullptr;
  QAction* AFilterTrimester3 = nullptr;
  QAction* AFilterIngaveToets = nullptr;
  QAction* AFilterBerekenToets = nullptr;
  QAction* AFilterTypeBeoordeling = nullptr;
  // Moving between the subject tabs from the keyboard.
  QAction* ANextVak = nullptr;
  QAction* APreviousVak = nullptr;

  // The picture index each filter button shows now.
  int FilterImageIndex(const QToolButton* button) const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The commands on subjects, columns and points (frmpunten_commands.cpp).
  void AAddVakExecute();
  void AEditVakExecute();
  void ADeleteVakExecute();
  void AAddIngaveToetsExecute();
  void AAddTotaalToetsExecute();
  void AEditToetsExecute();
  void ADeleteToetsExecute();
  // With a pupil and a typed text, the entry dialog opens on that pupil's
  // point holding the text.
  void AIngavePuntenExecute(const TLeerling* leerling = nullptr, const QString& typed = QString());
  // A character typed on a cell of the grid starts the points entry there.
  void GridCellTyped(int col, int row, const QString& text);
  void ACopyIngaveToetsExecute();
  void AImportToetsenExecute();
  void AUploadPuntenExecute();
  void APrintExecute();
  void AExportExecute();
  void AExitExecute();
  // Adds a subject to the current group through the subject dialog; false
  // when the teacher cancelled (also used by the no-subject question).
  bool AddVak();

  // The filters (frmpunten.cpp).
  void AFilterTrimesterExecute(int trimester);
  void AFilterPuntBronExecute(int puntBron);
  void AFilterTypeBeoordelingExecute();

  void CreateControls();
  void CreateActions();
  void FormShow();
  bool FormCloseQuery();
  void GroepSelected(TtiObject* groep);
  // Loads the group chosen while another command ran, when it is still the chosen one.
  void LoadPendingGroep();
  // Puts the list back on the group the grid shows.
  void ShowCurrentGroepInList();
  void VakTabChanged(TtiObject* vak);
  void AskNoVak(TGroep* groep);
  void ShowVakken(TGroep* groep);
  void GridHeaderClick(int col);
  void GridCurrentChanged(int previousCol, int col);
  bool FilterEnabled() const;
  void SetFilterImage(QToolButton* button, int index);
  void DisplayStatus(const std::string& message);
  void RestoreStatusHandler();
  void RestoreGroepenPanel();
  void StoreGroepenPanel();
  void ApplyGroepenPanelWidth();
  // Drops every model object the window holds.
  void DropModel();
  void SetCurrentGroep(TGroep* groep);

  std::unique_ptr<TGroepList> groepen_;
  std::unique_ptr<TBaseToetsList> toetsen_;
  std::unique_ptr<TBaseObjectList> leden_;
  std::unique_ptr<TPuntenGridMediator> gridMediator_;
  std::unique_ptr<TtiListViewMediatorView> groepMediator_;
  std::unique_ptr<TTabControlMediator> vakMediator_;
  std::unique_ptr<TWebSiteComm> webSite_;
  // Watches the current group, which another window may free.
  std::unique_ptr<TObserverBridge> groepWatch_;
  TGroep* currentGroep_ = nullptr;
  // A group chosen while another one loads.
  TGroep* pendingGroep_ = nullptr;
  bool loading_ = false;
  // The window itself chooses a group in the list (not the teacher).
  bool choosing_ = false;
  bool showingVakken_ = false;
  bool designRequest_ = false;
  bool statusInstalled_ = false;
  bool modelDropped_ = false;
  bool panelRestored_ = false;
  // The group panel's width, also while it is hidden.
  int panelWidth_ = 0;
  TStatusEvent savedStatusHandler_;
  std::string savedTitle_;
};

// The one points window: made on first use (owned by `owner`), then shown.
TPuntenForm* ShowPuntenForm(QWidget* owner = nullptr);
// The points window while it exists, else none.
TPuntenForm* PuntenForm();

}  // namespace notilo
