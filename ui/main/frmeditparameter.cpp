/*
 * Builds and runs the modal dialog that edits a TCodeKleur's code, description and colour. The
 * constructor lays out three controls and registers each with a model mediator under a property
 * name. SetItem binds the item and activates the mediator, so the controls show the item's values.
 * On OK, ButOKClick copies the controls back into the item and accepts only if the item validates;
 * otherwise it lists the errors and keeps the dialog open. EditParameter snapshots the item before
 * running the dialog, so a cancelled edit can be rolled back.
 */
#include "ui/main/frmeditparameter.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/mdlnotilo.h"
#include "core/storedcopy.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/colorbutton.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

TEditParameterForm::TEditParameterForm(QWidget* parent)
    : QDialog(parent), mediator_(std::make_unique<TtiModelMediator>()) {
  setObjectName("EditParameterForm");
  setWindowTitle("Bewerken parameter");

  code_ = new QLineEdit(this);
  code_->setObjectName("ECode");
  omschrijving_ = new QLineEdit(this);
  omschrijving_->setObjectName("EOmschrijving");
  kleur_ = new TColorButton(this);
  kleur_->setObjectName("CBKleur");
  kleur_->setMinimumWidth(75);

  auto* fields = new QFormLayout;
  fields->addRow(FormLabel("Code", code_, this), code_);
  fields->addRow(FormLabel("Omschrijving", omschrijving_, this), omschrijving_);
  fields->addRow(FormLabel("Kleur", kleur_, this), kleur_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addStretch();
  // OK runs ButOKClick instead of closing directly, so validation decides whether the dialog
  // closes.
  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { ButOKClick(); },
                                                  {.OKName = "ButOK", .CancelName = "ButCancel", .CancelFirst = true});
  ok_ = buttons.OK;
  cancel_ = buttons.Cancel;

  // Each control is registered under the property name it shows; the mediator uses these pairs
  // when SetItem binds a subject and when GUIToObject copies values back.
  mediator_->AddProperty("Code", code_);
  mediator_->AddProperty("Omschrijving", omschrijving_);
  mediator_->AddProperty("Kleur", kleur_);
  SetupForm(this);
}

TEditParameterForm::~TEditParameterForm() = default;

void TEditParameterForm::SetItem(TCodeKleur* item) {
  item_ = item;
  mediator_->SetSubject(item);
  mediator_->SetActive(true);
}

void TEditParameterForm::ButOKClick() {
  // Without a bound item there is nothing to validate, so OK does nothing and the dialog stays
  // open.
  if (item_ == nullptr) return;
  // The control values are written into the item before validation, so IsValid checks what was
  // typed. On failure the item keeps those values until EditParameter restores it.
  mediator_->GUIToObject();
  TtiObjectErrors errors;
  if (item_->IsValid(errors)) {
    accept();
    return;
  }
  MessageDlg("Verkeerde gegevens", "De ingebrachte gegevens zijn niet correct:\r\n" + ErrorLines(errors), mtWarning,
             {ButtonOK()});
}

bool EditParameter(TCodeKleur* item) {
  TEditParameterForm form(DialogParent());
  form.SetItem(item);
  // The caller saves after OK; Annuleren puts the item back by what the
  // store said of it since (nothing, as this dialog saves nothing).
  TStoredCopy copy(*item, &TCodeKleur::CreateCodeKleurMemento, &TCodeKleur::RestoreCodeKleurMemento);
  // Any result other than Accepted, including closing the window, rolls the item back to the
  // snapshot.
  if (form.exec() != QDialog::Accepted) {
    copy.Restore();
    return false;
  }
  item->MarkDirty();
  return true;
}

std::string ErrorLines(const TtiObjectErrors& errors) {
  std::string lines;
  for (int i = 0; i < errors.Count(); ++i) {
    // The separator goes only between entries. Errors A and B give "A\r\nB"; no errors give an
    // empty string.
    if (i > 0) lines += "\r\n";
    lines += errors[i].ErrorMessage;
  }
  return lines;
}

}  // namespace notilo
