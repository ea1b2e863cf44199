#include "ui/punten/frmvak.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guitools.h"
#include "ui/common/savefailure.h"
#include "ui/punten/saveseries.h"

namespace notilo {

std::string VakName(const TVak& vak) { return "Puntenblad " + vak.Code(); }

TVakForm::TVakForm(QWidget* parent) : QDialog(parent) {
  setObjectName("VakForm");
  setWindowTitle("Eigenschappen puntenblad");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  eCode_ = new QLineEdit(this);
  eCode_->setObjectName("ECode");
  form->addRow(FormLabel("&Code", eCode_, this), eCode_);
  eNaam_ = new QLineEdit(this);
  eNaam_->setObjectName("ENaam");
  form->addRow(FormLabel("O&mschrijving", eNaam_, this), eNaam_);
  ePubliekeNaam_ = new QLineEdit(this);
  ePubliekeNaam_->setObjectName("EPubliekeNaam");
  form->addRow(FormLabel("Omschrijving website", ePubliekeNaam_, this), ePubliekeNaam_);
  layout->addLayout(form);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { OKClick(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;

  SetTabOrder({eCode_, eNaam_, ePubliekeNaam_, bOK_, bCancel_});
  eCode_->setFocus();
  SetupForm(this);
}

TVakForm::~TVakForm() = default;

void TVakForm::SetVak(TVak* vak) {
  if (vak == vak_) return;
  if (mediator_ == nullptr) {
    mediator_ = new TtiModelMediator(this);
    mediator_->AddProperty("Code", eCode_);
    mediator_->AddProperty("Naam", eNaam_);
    mediator_->AddProperty("PubliekeOmschrijving", ePubliekeNaam_);
  }
  vak_ = vak;
  mediator_->SetSubject(vak_);
  mediator_->SetActive(vak_ != nullptr);
  copies_.Clear();
  if (vak_ != nullptr) {
    // A subject no create of which ever went out is taken as made for the
    // dialog: Annuleren then leaves no row of it on the server.
    const bool madeHere = vak_->ObjectState() == posCreate && !vak_->CreateOutcomeUnknown();
    copies_.Add(*vak_, &TVak::CreateVakMemento, &TVak::RestoreVakMemento, VakName(*vak_),
                madeHere ? TStoredCopy::coMadeHere : TStoredCopy::coExisting);
  }
}

void TVakForm::OKClick() {
  if (vak_ == nullptr) return;
  mediator_->GUIToObject();
  if (!CheckValid(*vak_, "Kan het vak niet bewaren:\r\n")) return;
  try {
    vak_->Save();
  } catch (const std::exception& e) {
    ShowSaveFailure(sVakNietBewaard, {VakName(*vak_)}, e);
    return;
  }
  mediator_->SetActive(false);
  accept();
}

void TVakForm::reject() {
  if (mediator_ != nullptr) mediator_->SetActive(false);
  // A new subject no create of which went out keeps what was typed: its
  // caller removes it.
  if (vak_ != nullptr && !(vak_->ObjectState() == posCreate && vak_->NeverStored())) copies_.Restore(sVakNietHersteld);
  // A subject made here whose create may have been applied is deleted at
  // once: its caller takes it out of the group once the store holds that.
  if (vak_ != nullptr && vak_->ObjectState() == posDelete) {
    TSaveSeries series(Format(sGeannuleerdVakNietVerwijderd, vak_->Code().c_str()));
    series.Save(*vak_, VakName(*vak_));
    series.Commit();
    series.Report();
  }
  copies_.Clear();
  QDialog::reject();
}

bool EditVak(TVak* vak) {
  TVakForm form(DialogParent());
  form.SetVak(vak);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
