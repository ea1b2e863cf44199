#include "ui/punten/frmvak.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

QLabel* FormLabel(const char* caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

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

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  bOK_ = new QPushButton(NotiloIcon("ok"), "&OK", this);
  bOK_->setObjectName("BOK");
  bOK_->setDefault(true);
  bCancel_ = new QPushButton(NotiloIcon("cancel"), "&Annuleren", this);
  bCancel_->setObjectName("BCancel");
  bCancel_->setAutoDefault(false);
  buttons->addWidget(bOK_);
  buttons->addWidget(bCancel_);
  layout->addLayout(buttons);
  connect(bOK_, &QPushButton::clicked, this, [this] { Guard([this] { OKClick(); }); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });

  setTabOrder(eCode_, eNaam_);
  setTabOrder(eNaam_, ePubliekeNaam_);
  setTabOrder(ePubliekeNaam_, bOK_);
  setTabOrder(bOK_, bCancel_);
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
  memento_ = vak_ != nullptr ? vak_->CreateVakMemento() : nullptr;
}

void TVakForm::OKClick() {
  if (vak_ == nullptr) return;
  mediator_->GUIToObject();
  TtiObjectErrors errors;
  if (!vak_->IsValid(errors)) {
    ShowMessage(Format("Kan het vak niet bewaren:\r\n%s", errors.AsString().c_str()));
    return;
  }
  vak_->Save();
  mediator_->SetActive(false);
  accept();
}

void TVakForm::reject() {
  if (mediator_ != nullptr) mediator_->SetActive(false);
  if (vak_ != nullptr && memento_ != nullptr && vak_->ObjectState() != posCreate) vak_->RestoreVakMemento(*memento_);
  QDialog::reject();
}

bool EditVak(TVak* vak) {
  TVakForm form(QApplication::activeWindow());
  form.SetVak(vak);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
