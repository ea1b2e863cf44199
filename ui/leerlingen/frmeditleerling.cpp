/*
 * A modal dialog for a pupil and their membership of a group. One mediator binds the pupil fields
 * to the TLeerling and the other binds the membership fields to the TLid. SetLid must come before
 * exec: it sets both subjects and the group captions. exec stores copies of both objects, runs the
 * dialog and restores the copies unless the dialog was accepted. OK writes the controls into the
 * objects, validates both, and saves the membership and then the pupil, accepting only when both
 * saves succeed.
 */
#include "ui/leerlingen/frmeditleerling.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/commands.h"
#include "ui/common/dateedit.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/savefailure.h"

namespace notilo {

namespace {

// The label's & mnemonic moves focus to the control; for a date edit the caller passes its inner
// Edit() so focus lands in the editable part.
QLabel* Buddy(const char* caption, QWidget* control, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setBuddy(control);
  return label;
}

// The texts of both error lists, one per line.
std::string JoinErrors(const TtiObjectErrors& first, const TtiObjectErrors& second) {
  std::string text;
  // Pupil errors come first and then membership errors, joined by CR LF. For example, one pupil
  // error and two membership errors give three lines.
  for (const TtiObjectErrors* errors : {&first, &second}) {
    for (int i = 0; i < errors->Count(); ++i) {
      if (!text.empty()) text += "\r\n";
      text += (*errors)[i].ErrorMessage;
    }
  }
  return text;
}

}  // namespace

TEditLeerlingForm::TEditLeerlingForm(QWidget* parent)
    : QDialog(parent), leerlingMediator_(new TtiModelMediator(this)), lidMediator_(new TtiModelMediator(this)) {
  setObjectName("EditLeerlingForm");
  setWindowTitle("Leerling fiche");

  ENaam_ = new QLineEdit(this);
  ENaam_->setObjectName("ENaam");
  EVoornaam_ = new QLineEdit(this);
  EVoornaam_->setObjectName("EVoornaam");
  EStamboeknummer_ = new QLineEdit(this);
  EStamboeknummer_->setObjectName("EStamboeknummer");
  EGeslacht_ = new QComboBox(this);
  EGeslacht_->setObjectName("EGeslacht");
  EGeslacht_->addItems({"Man", "Vrouw"});
  EGeboortedatum_ = new TDateEdit(this);
  EGeboortedatum_->setObjectName("EGeboortedatum");

  auto* leerling = new QFormLayout();
  leerling->addRow(Buddy("&Naam", ENaam_, this), ENaam_);
  leerling->addRow(Buddy("&Voornaam", EVoornaam_, this), EVoornaam_);
  leerling->addRow(Buddy("&Stamboeknummer", EStamboeknummer_, this), EStamboeknummer_);
  leerling->addRow(Buddy("&Geslacht", EGeslacht_, this), EGeslacht_);
  leerling->addRow(Buddy("Geboorte&datum", EGeboortedatum_->Edit(), this), EGeboortedatum_);

  GBLid_ = new QGroupBox(this);
  GBLid_->setObjectName("GBLid");
  LKlas_ = new QLabel(GBLid_);
  LKlas_->setObjectName("LKlas");
  EKlasnummer_ = new QSpinBox(GBLid_);
  EKlasnummer_->setObjectName("EKlasnummer");
  EKlasnummer_->setRange(0, 999999);
  EVan_ = new TDateEdit(GBLid_);
  EVan_->setObjectName("EVan");
  ETot_ = new TDateEdit(GBLid_);
  ETot_->setObjectName("ETot");
  CBVerbergen_ = new QCheckBox("Leerling n&iet tonen", GBLid_);
  CBVerbergen_->setObjectName("CBVerbergen");
  // The checkbox is hidden, yet it is bound to the membership's Verbergen property like the
  // visible fields.
  CBVerbergen_->setVisible(false);

  auto* lid = new QFormLayout(GBLid_);
  lid->addRow(new QLabel("Klas", GBLid_), LKlas_);
  lid->addRow(Buddy("&Klasnummer", EKlasnummer_, GBLid_), EKlasnummer_);
  lid->addRow(Buddy("&Van", EVan_->Edit(), GBLid_), EVan_);
  lid->addRow(Buddy("&Tot", ETot_->Edit(), GBLid_), ETot_);
  lid->addRow(CBVerbergen_);

  ButOK_ = new QPushButton(NotiloIcon("ok"), "&OK", this);
  ButOK_->setObjectName("ButOK");
  ButOK_->setDefault(true);
  ButCancel_ = new QPushButton(NotiloIcon("cancel"), "&Annuleren", this);
  ButCancel_->setObjectName("ButCancel");
  // With autoDefault off, Enter keeps pressing OK even while Cancel has focus.
  ButCancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ButOK_);
  buttons->addWidget(ButCancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(leerling);
  layout->addWidget(GBLid_);
  layout->addLayout(buttons);

  connect(ButOK_, &QPushButton::clicked, this, [this] { Guard([this] { ButOKClick(); }); });
  connect(ButCancel_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });

  // The mediators get their subjects only later, in SetLid.
  leerlingMediator_->AddProperty("Naam", ENaam_);
  leerlingMediator_->AddProperty("Voornaam", EVoornaam_);
  leerlingMediator_->AddProperty("Stamboeknummer", EStamboeknummer_);
  leerlingMediator_->AddProperty("Geslacht", EGeslacht_);
  leerlingMediator_->AddProperty("Geboortedatum", EGeboortedatum_);
  lidMediator_->AddProperty("Verbergen", CBVerbergen_);
  lidMediator_->AddProperty("Van", EVan_);
  lidMediator_->AddProperty("Tot", ETot_);
  lidMediator_->AddProperty("Klasnummer", EKlasnummer_);

  // Pupils come from the administration when the gradebook lives on the server.
  for (QWidget* control : std::initializer_list<QWidget*>{ENaam_, EVoornaam_, EStamboeknummer_, EGeslacht_,
                                                          EGeboortedatum_})
    control->setEnabled(!GRemoteMode);

  // The order runs through each date edit's inner Edit() so that Tab reaches the editable part.
  setTabOrder(ENaam_, EVoornaam_);
  setTabOrder(EVoornaam_, EStamboeknummer_);
  setTabOrder(EStamboeknummer_, EGeslacht_);
  setTabOrder(EGeslacht_, EGeboortedatum_->Edit());
  setTabOrder(EGeboortedatum_->Edit(), EKlasnummer_);
  setTabOrder(EKlasnummer_, EVan_->Edit());
  setTabOrder(EVan_->Edit(), ETot_->Edit());
  setTabOrder(ETot_->Edit(), ButOK_);
  setTabOrder(ButOK_, ButCancel_);
  SetupForm(this);
}

TEditLeerlingForm::~TEditLeerlingForm() {
  // The views let go of the subjects before the dialog's controls go.
  leerlingMediator_->SetActive(false);
  lidMediator_->SetActive(false);
}

// Null until SetLid gives a membership.
TLeerling* TEditLeerlingForm::Leerling() const { return lid_ != nullptr ? lid_->Leerling() : nullptr; }

void TEditLeerlingForm::SetLid(TLid* lid, bool nieuw) {
  lid_ = lid;
  nieuw_ = nieuw;
  lidMediator_->SetSubject(lid);
  // A mediator is active only while it has a subject, so a null lid leaves both inactive.
  lidMediator_->SetActive(lid != nullptr);
  leerlingMediator_->SetSubject(Leerling());
  leerlingMediator_->SetActive(Leerling() != nullptr);
  // Without a lid or a group, the title reads "Lid van " with nothing after it.
  const std::string groep = lid != nullptr && lid->Groep() != nullptr ? lid->Groep()->Omschrijving() : std::string();
  GBLid_->setTitle(QString::fromStdString(Format("Lid van %s", groep.c_str())));
  LKlas_->setText(QString::fromStdString(lid != nullptr ? lid->Klas() : std::string()));
}

int TEditLeerlingForm::exec() {
  // The generic copies keep every value the controls can change (the class
  // number too); the membership is sent before the pupil, and put back after.
  TLeerling* leerling = Leerling();
  // Cleared first so that copies from an earlier exec do not linger.
  copies_.Clear();
  // The origin tells the copies whether the objects were made for this dialog (nieuw) or existed
  // before.
  const TStoredCopy::TOrigin origin = nieuw_ ? TStoredCopy::coMadeHere : TStoredCopy::coExisting;
  if (leerling != nullptr) {
    const std::string naam = leerling->Naam() + " " + leerling->Voornaam();
    if (lid_ != nullptr) copies_.Add(*lid_, "Lidmaatschap van " + naam, origin);
    copies_.Add(*leerling, "Leerling " + naam, origin);
  }
  const int result = QDialog::exec();
  // Cancel or closing restores both objects with sLeerlingNietHersteld as the message; an accepted
  // dialog keeps the edits.
  if (result != QDialog::Accepted) copies_.Restore(sLeerlingNietHersteld);
  copies_.Clear();
  return result;
}

void TEditLeerlingForm::ButOKClick() {
  TLeerling* leerling = Leerling();
  // Without a membership and its pupil, OK does nothing.
  if (lid_ == nullptr || leerling == nullptr) return;
  // Both mediators write the controls into the objects before validation, so validation sees the
  // edits.
  leerlingMediator_->GUIToObject();
  lidMediator_->GUIToObject();
  TtiObjectErrors leerlingErrors;
  TtiObjectErrors lidErrors;
  // Both objects are validated even when the first fails, so one message lists every error.
  const bool leerlingValid = leerling->IsValid(leerlingErrors);
  const bool lidValid = lid_->IsValid(lidErrors);
  // The dialog stays open; the objects keep the written values until a cancel restores them.
  if (!leerlingValid || !lidValid) {
    ShowMessage(Format(sKanLeerlingNietBewaren, JoinErrors(leerlingErrors, lidErrors).c_str()));
    return;
  }
  const std::string naam = leerling->Naam() + " " + leerling->Voornaam();
  const std::pair<TBaseObject*, std::string> order[] = {{lid_, "Lidmaatschap van " + naam},
                                                        {leerling, "Leerling " + naam}};
  // For example, if the membership saves and the pupil fails at i = 1, only "Leerling …" is
  // listed; if the membership fails at i = 0, both are listed.
  for (size_t i = 0; i < std::size(order); ++i) {
    try {
      order[i].first->Save();
    } catch (const std::exception& e) {
      // What failed and what was not tried after it stay marked for the next save.
      std::vector<std::string> notStored;
      for (size_t j = i; j < std::size(order); ++j) notStored.push_back(order[j].second);
      ShowSaveFailure(sLeerlingNietBewaard, notStored, e);
      // Returns without accept, so the dialog stays open for another try or a cancel.
      return;
    }
  }
  accept();
}

bool EditLeerling(TLid* lid, bool nieuw) {
  // A missing membership or pupil returns false without showing the dialog.
  if (lid == nullptr || lid->Leerling() == nullptr) return false;
  TEditLeerlingForm form(DialogParent());
  form.SetLid(lid, nieuw);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
