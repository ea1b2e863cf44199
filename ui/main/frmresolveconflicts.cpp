/*
 * Shows one conflict of the list at a time through a model mediator that ties the code, the two
 * descriptions, the do-not-synchronize box and the new code to the current conflict. Moving
 * forward or back, and OK, first copy the controls into that conflict and check it, and an invalid
 * conflict keeps the dialog where it is. position_ indexes the list and is -1 without conflicts.
 * After every change of list or position, showConflict refreshes the counter, the mediator's
 * subject, the OK button and the actions.
 */
#include "ui/main/frmresolveconflicts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/format.h"
#include "server/mdlconflict.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/actions.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"

namespace notilo {

TResolveToetsConflictForm::TResolveToetsConflictForm(QWidget* parent)
    : QDialog(parent), mediator_(new TtiModelMediator(this)), actions_(new TActionList(this)) {
  setObjectName("ResolveToetsConflictForm");
  setWindowTitle("Conflicterende toetsen gevonden");

  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(
      "Een of meerdere  toetsen komende  van de server  zijn reeds aanwezig in het lokale notiloje.\n"
      "Gelieve voor elke toets aan te geven welke actie ondernomen moet worden.",
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  aPrevious_ = new QAction(NotiloIcon("previous"), "Vorige", this);
  aPrevious_->setObjectName("APrevious");
  aNext_ = new QAction(NotiloIcon("next"), "Volgende", this);
  aNext_->setObjectName("ANext");
  // Previous is enabled from the second conflict on. Next is enabled only while a later conflict
  // exists, so with 3 conflicts it goes off at position 2.
  actions_->Add(aPrevious_, [this] { return position_ > 0; }, [this] { APreviousExecute(); });
  actions_->Add(
      aNext_, [this] { return conflicts_ != nullptr && position_ >= 0 && position_ < conflicts_->Count() - 1; },
      [this] { ANextExecute(); });

  auto* counterRow = new QHBoxLayout();
  counterRow->addWidget(new QLabel("Toets", this));
  lToetsCount_ = new QLabel(this);
  lToetsCount_->setObjectName("LToetsCount");
  counterRow->addWidget(lToetsCount_);
  counterRow->addStretch(1);
  counterRow->addWidget(SpeedButton(aPrevious_, this));
  counterRow->addWidget(SpeedButton(aNext_, this));
  layout->addLayout(counterRow);

  auto* form = new QFormLayout();
  lConflictCode_ = new QLabel(this);
  lConflictCode_->setObjectName("LConflictCode");
  form->addRow("Code", lConflictCode_);
  lLocalDescription_ = new QLabel(this);
  lLocalDescription_->setObjectName("LLocalDescription");
  form->addRow("lokale omschrijving", lLocalDescription_);
  lRemoteDescription_ = new QLabel(this);
  lRemoteDescription_->setObjectName("LRemoteDescription");
  form->addRow("Server omschrijving", lRemoteDescription_);
  cbNietSynchroniseren_ = new QCheckBox("Toets niet synchroniseren", this);
  cbNietSynchroniseren_->setObjectName("CBNietSynchroniseren");
  form->addRow(cbNietSynchroniseren_);
  eNewCode_ = new QLineEdit(this);
  eNewCode_->setObjectName("ENewCode");
  // A new code is limited to 10 characters.
  eNewCode_->setMaxLength(10);
  form->addRow(FormLabel("Nieuwe code", eNewCode_, this), eNewCode_);
  layout->addLayout(form);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { OKClick(); });
  okButton_ = buttons.OK;
  cancelButton_ = buttons.Cancel;

  // Each control is tied to the property of that name on the subject that showConflict sets.
  mediator_->AddProperty("ConflictCode", lConflictCode_);
  mediator_->AddProperty("LocalDescription", lLocalDescription_);
  mediator_->AddProperty("RemoteDescription", lRemoteDescription_);
  mediator_->AddProperty("DoNotSynchronize", cbNietSynchroniseren_);
  mediator_->AddProperty("NewCode", eNewCode_);

  SetTabOrder({cbNietSynchroniseren_, eNewCode_, okButton_, cancelButton_});
  // With no list yet this shows "Conflict 0 van 0", leaves the mediator inactive and shows OK,
  // since -1 >= -1.
  showConflict();
  SetupForm(this);
}

TResolveToetsConflictForm::~TResolveToetsConflictForm() = default;

TToetsConflict* TResolveToetsConflictForm::CurrentConflict() const {
  // No list or a position outside it gives null rather than an index error.
  if (conflicts_ == nullptr || position_ < 0 || position_ >= conflicts_->Count()) return nullptr;
  return conflicts_->GetItems(position_);
}

void TResolveToetsConflictForm::SetConflicts(TToetsConflictList* conflicts) {
  // Passing the same list again keeps the position; a different list starts at its first conflict,
  // or at -1 when it is empty.
  if (conflicts == conflicts_) return;
  conflicts_ = conflicts;
  position_ = conflicts_ != nullptr && conflicts_->Count() > 0 ? 0 : -1;
  showConflict();
}

void TResolveToetsConflictForm::showConflict() {
  const int count = conflicts_ != nullptr ? conflicts_->Count() : 0;
  // position_ counts from 0, so position 1 of 3 conflicts reads "Conflict 2 van 3".
  lToetsCount_->setText(QString::fromStdString(Format("Conflict %d van %d", position_ + 1, count)));
  mediator_->SetSubject(CurrentConflict());
  mediator_->SetActive(CurrentConflict() != nullptr);
  // OK appears only on the last conflict, so every conflict must be stepped through; with 3
  // conflicts it shows at position 2.
  okButton_->setVisible(position_ >= count - 1);
  actions_->UpdateActions();
}

bool TResolveToetsConflictForm::checkCurrent() {
  TToetsConflict* conflict = CurrentConflict();
  if (conflict == nullptr) return true;
  // The controls are copied into the conflict before the check, so edits stay with it even when
  // moving back.
  mediator_->GUIToObject();
  return CheckValid(*conflict);
}

void TResolveToetsConflictForm::ANextExecute() {
  // The same limits as the actions' enable rules, since the handler can also be called directly.
  if (conflicts_ == nullptr || position_ >= conflicts_->Count() - 1 || !checkCurrent()) return;
  ++position_;
  showConflict();
}

void TResolveToetsConflictForm::APreviousExecute() {
  if (position_ <= 0 || !checkCurrent()) return;
  --position_;
  showConflict();
}

void TResolveToetsConflictForm::OKClick() {
  if (checkCurrent()) accept();
}

bool ShowResolveToetsConflicts(TToetsConflictList* conflicts) {
  // No conflicts means nothing to resolve: true without showing the dialog.
  if (conflicts == nullptr || conflicts->Count() == 0) return true;
  TResolveToetsConflictForm form(DialogParent());
  form.SetConflicts(conflicts);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
