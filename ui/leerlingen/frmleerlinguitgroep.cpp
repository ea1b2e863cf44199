/*
 * Builds the leave-group dialog: two labels naming the pupil and the group, a choice between
 * leaving the group completely and stopping on a date, and OK and Annuleren. The caller fills the
 * labels with SetLeerling and SetGroep before showing it, and after acceptance reads IsOpDatum and
 * GetDatum. The date field starts at today and is enabled only while the dated choice is checked.
 */
#include "ui/leerlingen/frmleerlinguitgroep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/mdlnotilo.h"
#include "ui/common/dateedit.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"

namespace notilo {

TLeerlingUitGroepForm::TLeerlingUitGroepForm(QWidget* parent) : QDialog(parent) {
  setObjectName("LeerlingUitGroepForm");
  setWindowTitle("Leerling uit groep");

  LLeerling_ = new QLabel("Leerling ", this);
  LLeerling_->setObjectName("LLeerling");
  LGroep_ = new QLabel("Groep ", this);
  LGroep_->setObjectName("LGroep");
  auto* question = new QLabel("Wat moet er gebeuren:", this);
  RBVolledig_ = new QRadioButton("Volledig uit groep verwijderen", this);
  RBVolledig_->setObjectName("RBVolledig");
  // Leaving completely is the default, so the date field below starts disabled to match; the
  // toggled connection keeps the two in step from then on.
  RBVolledig_->setChecked(true);
  RBOpDatum_ = new QRadioButton("Stoppen op datum", this);
  RBOpDatum_->setObjectName("RBOpDatum");
  EDatum_ = new TDateEdit(this);
  EDatum_->setObjectName("EDatum");
  EDatum_->SetDate(Today());
  EDatum_->setEnabled(false);

  BOK_ = new QPushButton(NotiloIcon("ok"), "&OK", this);
  BOK_->setObjectName("BOK");
  BOK_->setDefault(true);
  BCancel_ = new QPushButton(NotiloIcon("cancel"), "&Annuleren", this);
  BCancel_->setObjectName("BCancel");
  // Only OK answers Enter: the cancel button does not become the default when it has the focus.
  BCancel_->setAutoDefault(false);

  auto* opDatum = new QHBoxLayout();
  opDatum->addWidget(RBOpDatum_);
  opDatum->addWidget(EDatum_, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(BOK_);
  buttons->addWidget(BCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LLeerling_);
  layout->addWidget(LGroep_);
  layout->addWidget(question);
  layout->addWidget(RBVolledig_);
  layout->addLayout(opDatum);
  layout->addLayout(buttons);

  // The radio buttons share this dialog as parent and so exclude each other, so checking
  // "Volledig" unchecks this one and disables the date again.
  connect(RBOpDatum_, &QRadioButton::toggled, this,
          [this](bool checked) { Guard([&] { EDatum_->setEnabled(checked); }); });
  connect(BOK_, &QPushButton::clicked, this, [this] { Guard([this] { accept(); }); });
  connect(BCancel_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });

  setTabOrder(RBVolledig_, RBOpDatum_);
  // The tab chain goes through the date control's inner edit, which is the part that takes the
  // focus.
  setTabOrder(RBOpDatum_, EDatum_->Edit());
  setTabOrder(EDatum_->Edit(), BOK_);
  setTabOrder(BOK_, BCancel_);
  SetupForm(this);
}

void TLeerlingUitGroepForm::SetLeerling(TLeerling* leerling) {
  // Without a pupil the label reads just "Leerling " with nothing after it; otherwise it shows the
  // surname, a space and the first name.
  const std::string naam = leerling != nullptr ? leerling->Naam() + " " + leerling->Voornaam() : std::string();
  LLeerling_->setText(QString::fromStdString("Leerling " + naam));
}

void TLeerlingUitGroepForm::SetGroep(TGroep* groep) {
  LGroep_->setText(QString::fromStdString("Groep " + (groep != nullptr ? groep->Omschrijving() : std::string())));
}

bool TLeerlingUitGroepForm::IsOpDatum() const { return RBOpDatum_->isChecked(); }

// Returns the field's date even when leaving completely is chosen; it is then today unless it was
// changed while the field was enabled.
TDateTime TLeerlingUitGroepForm::GetDatum() const { return EDatum_->Date(); }

}  // namespace notilo
