/*
 * Builds recurring dialog pieces: labels with buddies, flat tool buttons, the OK/Cancel row, Tab
 * chains, and validation that shows its messages. OK runs the caller's function inside the guard
 * and does not close the dialog itself; Cancel rejects the dialog.
 */
#include "ui/common/dialogparts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <utility>

#include "base/textutil.h"
#include "core/baseopf.h"
#include "opf/tiobject.h"
#include "ui/common/guard.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"

namespace notilo {

QLabel* FormLabel(const char* caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setBuddy(buddy);
  return label;
}

QToolButton* SpeedButton(QAction* action, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  return button;
}

TDialogButtons AddDialogButtons(QDialog* dialog, QBoxLayout* layout, std::function<void()> okClick,
                                const TDialogButtonOptions& options) {
  // Made in the order they stand, which is their Tab order as well.
  auto makeOK = [&] {
    auto* button = new QPushButton(options.Icons ? NotiloIcon("ok") : QIcon(), "&OK", dialog);
    button->setObjectName(options.OKName);
    button->setDefault(true);
    return button;
  };
  auto makeCancel = [&] {
    auto* button = new QPushButton(options.Icons ? NotiloIcon("cancel") : QIcon(), "&Annuleren", dialog);
    button->setObjectName(options.CancelName);
    // By default Cancel is not auto-default, so Enter on a focused Cancel does not trigger it.
    if (!options.CancelAutoDefault) button->setAutoDefault(false);
    return button;
  };
  TDialogButtons buttons{};
  if (options.CancelFirst) {
    buttons.Cancel = makeCancel();
    // Created after Cancel here, so the Tab order follows the visual order.
    buttons.OK = makeOK();
  } else {
    buttons.OK = makeOK();
    buttons.Cancel = makeCancel();
  }
  buttons.Row = new QHBoxLayout();
  buttons.Row->addStretch(1);
  buttons.Row->addWidget(options.CancelFirst ? buttons.Cancel : buttons.OK);
  buttons.Row->addWidget(options.CancelFirst ? buttons.OK : buttons.Cancel);
  // The outer layout takes ownership of the row.
  layout->addLayout(buttons.Row);
  // The function is moved into the slot; closing the dialog is up to it (for example by calling
  // accept).
  QObject::connect(buttons.OK, &QPushButton::clicked, dialog, [click = std::move(okClick)] { Guard(click); });
  QObject::connect(buttons.Cancel, &QPushButton::clicked, dialog, [dialog] { Guard([dialog] { dialog->reject(); }); });
  return buttons;
}

void SetTabOrder(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* widget : widgets) {
    // Chains each widget to the next; a list of fewer than two widgets changes nothing.
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

bool CheckValid(const TtiObject& object, const std::string& intro) {
  TtiObjectErrors errors;
  if (object.IsValid(errors)) return true;
  // The intro text is placed directly before the error list, so it has to carry its own separator.
  ShowMessage(intro + errors.AsString());
  return false;
}

bool CheckGroepNaam(const std::string& naam) {
  TtiObjectErrors errors;
  // Emptiness is judged on the trimmed name, but the 100-character limit on the name as typed.
  CheckNotEmpty(Trim(naam), "Omschrijving", errors);
  CheckMaxLength(naam, "Omschrijving", errors, 100);
  if (errors.Count() == 0) return true;
  std::string text;
  // Joins the messages with CRLF, without a leading or trailing line break.
  for (int i = 0; i < errors.Count(); ++i) text += (i > 0 ? "\r\n" : "") + errors[i].ErrorMessage;
  ShowMessage(text);
  return false;
}

}  // namespace notilo
