#pragma once
// The main window: who is logged on, which gradebook is open and in which
// work mode the program runs; the status messages and the version in its
// status bar; the program's seven top-level commands. When it is first shown
// it asks the first-start question, opens the configured gradebook and offers
// to fetch pupils into an empty one. While it exists its exception event
// comes before the crash handler's.
#include <QMainWindow>
#include <QPointer>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/guard.h"

class QAction;
class QLabel;
class QPixmap;
class QStatusBar;
class QToolButton;

namespace notilo {

class TActionList;
class TDatabank;
class TToetsConflictList;
class TServerNotiloList;

inline constexpr char sMainFormCaption[] = "Ovix Notiloje";
inline constexpr char sGeenGebruiker[] = "(geen gebruiker)";
inline constexpr char sGeenNotiloOpen[] = "(geen notiloje open)";
inline constexpr char sKanNotiloNietAanmaken[] = "Kan notiloje niet aanmaken";
inline constexpr char sKlaarOmTeWerken[] = "Klaar om met notiloje te werken.";

// The one question before the open gradebook's unsaved changes would go
// (closing it, reading it again): they are named, and the teacher saves them
// again, goes on without them or stops. Nothing is asked when none are unsaved.
enum TUnsavedAnswer { uaNothingUnsaved, uaSaveAgain, uaDiscard, uaCancel };
TUnsavedAnswer AskAboutUnsavedChanges();
// Saves the open gradebook again; on failure tells what is still not stored.
bool SaveUnsavedChangesAgain();
// Local mode: the file of the gradebook to open does not exist; true when the
// teacher wants a new gradebook made there.
bool AskCreateMissingNotilo(const std::string& fileName);

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  // FormCreate: the status handler, the exception event in front, the
  // window's set-up and the version.
  explicit TMainForm(QWidget* parent = nullptr);
  // FormDestroy: the previous exception event back, no status handler.
  ~TMainForm() override;

  // What the first showing does: the first-start question, the configured
  // gradebook, the offer to fetch pupils.
  void PrepareView();
  void CheckNewConfig();
  void CheckOpenNotilo();
  // Opens the entry's gradebook; one that the server does not hold yet is
  // looked up by name there and made only when it is not found.
  void GUIOpenNotilo(TDatabank* entry, bool force);
  // Logs on with a connection of its own and gives the entry the server ID of
  // the gradebook of its name and school year, creating that gradebook when
  // the server has none (`created` then set). False when neither happened.
  bool CreateNotiloOnServer(TDatabank& entry, bool& created);
  void MaybeSynchronizeWithAdministration();
  void OpenNotilo();
  // The teacher's choice in the selection dialog: an entry of no list, or
  // none; `isNew` when a new gradebook was named.
  std::unique_ptr<TDatabank> SelectNotilo(bool& isNew);
  // Asks for a new gradebook's name and opens it.
  void NewNotilo();
  // The server's gradebooks and the names of the deleted ones; both empty
  // when the logon fails or in local mode.
  void LoadServerNotiloNames(TServerNotiloList& notilos, std::vector<std::string>& deleted);
  // Whether the gradebook may close: unsaved changes are named and go only
  // on the teacher's word (save again, close without saving or cancel).
  bool CloseNotilo();
  void AfterCloseNotilo();
  // The points and the groups windows let go of the gradebook and close.
  void CloseNotiloWindows();
  void UpdateUser();
  void UpdateNotiloCaption();
  void UpdateFormCaption();
  void UpdateWorkModeIndicator();
  void ShowVersion();
  void ShowPuntenForm();
  void ShowLeerlingForm();
  void DisplayStatus(const std::string& message);
  // The window's exception event: an error box, then the event before it.
  void HandleException(std::exception_ptr error);
  // The test-conflict dialog; true when it closed with OK.
  bool DoResolveToetsConflict(TToetsConflictList* conflicts);
  // Whether the window may close now (and what closing does to the gradebook).
  bool FormCloseQuery();

  // Action handlers.
  void SBNewClick();
  void SBOpenClick();
  void SBPreferencesClick();
  void ASQLExecute();

  // The rules of the actions.
  bool NotiloActive() const;
  bool NotForced() const;
  bool Opening() const { return opening_; }
  bool AllYears() const { return allYears_; }

  QLabel* LUser() const { return LUser_; }
  QLabel* LNotilo() const { return LNotilo_; }
  QStatusBar* SBMain() const { return SBMain_; }
  // Panel 0 the version, panel 1 the status messages.
  QLabel* StatusPanel(int index) const { return index == 0 ? panelVersion_ : panelStatus_; }
  QLabel* ImgWorkMode() const { return imgWorkMode_; }
  TActionList* ActionList1() const { return ActionList1_; }
  QAction* ALeerlingen() const { return ALeerlingen_; }
  QAction* AToetsen() const { return AToetsen_; }
  QAction* ANew() const { return ANew_; }
  QAction* AOpen() const { return AOpen_; }
  QAction* AConfig() const { return AConfig_; }
  QAction* AClose() const { return AClose_; }
  QAction* ASQL() const { return ASQL_; }
  QToolButton* SBOpen() const { return SBOpen_; }
  QWidget* PuntenForm() const { return puntenForm_; }
  QWidget* LeerlingForm() const { return leerlingForm_; }

signals:
  // The window has closed: the event loop of the run may end.
  void formClosed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum TCloseAnswer { caNothingUnsaved, caDiscard, caKeepOpen };
  // The one question of every way of closing the gradebook; with `saveFirst`
  // a save is tried before anything is asked.
  TCloseAnswer AskBeforeClosing(bool saveFirst);
  // Saves the gradebook; on failure tells what is still not stored.
  bool SaveAgain();
  void FormShow();
  // Logs the shared connection on ("Notilo openen") and makes the "notilo"
  // connection; false when the logon failed.
  bool ConnectForOpening();
  QToolButton* AddButton(QAction* action, const char* name);

  bool opening_ = false;
  bool allYears_ = false;
  bool openPressedWithMouse_ = false;
  bool shown_ = false;
  bool closeErrorRaised_ = false;
  bool handlingException_ = false;
  TApplicationExceptionEvent previousExceptionEvent_;
  QPointer<QWidget> puntenForm_;
  QPointer<QWidget> leerlingForm_;

  QLabel* MainImage_ = nullptr;
  QLabel* LUser_ = nullptr;
  QLabel* LNotilo_ = nullptr;
  QStatusBar* SBMain_ = nullptr;
  QLabel* panelVersion_ = nullptr;
  QLabel* panelStatus_ = nullptr;
  QLabel* imgWorkMode_ = nullptr;
  TActionList* ActionList1_ = nullptr;
  QAction* ALeerlingen_ = nullptr;
  QAction* AToetsen_ = nullptr;
  QAction* ANew_ = nullptr;
  QAction* AOpen_ = nullptr;
  QAction* AConfig_ = nullptr;
  QAction* AClose_ = nullptr;
  QAction* ASQL_ = nullptr;
  QToolButton* SBOpen_ = nullptr;
};

// The work-mode images: 0 offline, 1 online.
QPixmap WorkModeImage(int index);

}  // namespace notilo
