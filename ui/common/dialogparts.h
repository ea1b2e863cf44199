#pragma once
// Parts the dialogs are built from: a label that carries a control's
// accelerator, a tool button for an action, the OK/Annuleren row at the foot,
// the Tab order, and the check of an edited object on OK.
#include <functional>
#include <initializer_list>
#include <string>

class QAction;
class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace notilo {

class TtiObject;

// A label whose "&" accelerator moves the focus to `buddy`.
QLabel* FormLabel(const char* caption, QWidget* buddy, QWidget* parent);

// A flat tool button that shows and runs the action.
QToolButton* SpeedButton(QAction* action, QWidget* parent);

struct TDialogButtons {
  QPushButton* OK;
  QPushButton* Cancel;
  // The row: a stretch, then the buttons.
  QHBoxLayout* Row;
};

// What the dialogs' rows differ in.
struct TDialogButtonOptions {
  const char* OKName = "BOK";
  const char* CancelName = "BCancel";
  bool Icons = true;
  // Annuleren stands left of OK and comes before it in the Tab order.
  bool CancelFirst = false;
  // Enter on a focused Annuleren presses it instead of the default button.
  bool CancelAutoDefault = false;
};

// Appends the button row to `layout`: "&OK", the default button, runs `okClick`;
// "&Annuleren" rejects the dialog. Both run through Guard.
TDialogButtons AddDialogButtons(QDialog* dialog, QBoxLayout* layout, std::function<void()> okClick,
                                const TDialogButtonOptions& options = {});

// Tab moves through the widgets in this order.
void SetTabOrder(std::initializer_list<QWidget*> widgets);

// True when the object passes its checks; otherwise shows its errors, one per
// line after `intro`, and returns false.
bool CheckValid(const TtiObject& object, const std::string& intro = "");

// A group name that is empty or holds only blanks is refused, as is one the
// group would not accept; the refusal is shown.
bool CheckGroepNaam(const std::string& naam);

}  // namespace notilo
