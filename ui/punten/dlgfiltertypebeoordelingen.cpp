/*
 * Edits the evaluation-type filter of the points grid in a dialog. A TCheckListBoxMediator binds
 * the check list, whose candidates are the configured types, to a list of ticked types, and the
 * all/none box ticks or unticks every item. SelectTypeBeoordelingFilter lets the dialog edit a
 * copy of the filter's entries. Only after OK does it rebuild the filter, in the configuration's
 * order, and it leaves the filter empty when every type or none is ticked.
 */
#include "ui/punten/dlgfiltertypebeoordelingen.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <unordered_set>

#include "core/mdlnotilo.h"
#include "ui/binding/checklistbox.h"
#include "ui/binding/mednotilo.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"

namespace notilo {

TFilterTypeBeoordelingForm::TFilterTypeBeoordelingForm(QWidget* parent)
    : QDialog(parent), mediator_(new TCheckListBoxMediator(this)) {
  setObjectName("FilterTypeBeoordelingForm");
  setWindowTitle("Filter op type beoordelingen");
  auto* layout = new QVBoxLayout(this);
  clbBeoordelingen_ = new TCheckListBox(this);
  clbBeoordelingen_->setObjectName("CLBBeoordelingen");
  lBeoordelingen_ = FormLabel("A&lleen de volgende types beoordelingen tonen:", clbBeoordelingen_, this);
  layout->addWidget(lBeoordelingen_);
  layout->addWidget(clbBeoordelingen_, 1);
  cbSelect_ = new QCheckBox("&Selectie alles/niets", this);
  cbSelect_->setObjectName("CBSelect");
  layout->addWidget(cbSelect_);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { accept(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;
  connect(cbSelect_, &QCheckBox::toggled, this, [this] { Guard([this] { CBSelectChange(); }); });

  mediator_->SetView(clbBeoordelingen_);
  // Without the global model the check list gets no candidates.
  if (GNotilo() != nullptr) mediator_->SetCandidateList(GNotilo()->Configuratie()->TypeBeoordelingen());

  SetTabOrder({clbBeoordelingen_, cbSelect_, bOK_, bCancel_});
  clbBeoordelingen_->setFocus();
  SetupForm(this);
}

// Deactivated here, while the check list it is bound to still exists.
TFilterTypeBeoordelingForm::~TFilterTypeBeoordelingForm() { mediator_->SetActive(false); }

// The subject is swapped while the mediator is inactive; a null list leaves it inactive.
void TFilterTypeBeoordelingForm::SetTypes(TtiObjectList* types) {
  mediator_->SetActive(false);
  mediator_->SetSubject(types);
  mediator_->SetActive(types != nullptr);
}

void TFilterTypeBeoordelingForm::CBSelectChange() {
  const bool checked = cbSelect_->isChecked();
  // Only items whose state differs are changed. WriteBack then copies the ticks to the subject
  // list.
  for (int i = 0; i < clbBeoordelingen_->Count(); ++i)
    if (clbBeoordelingen_->Checked(i) != checked) clbBeoordelingen_->SetChecked(i, checked);
  mediator_->WriteBack();
}

bool SelectTypeBeoordelingFilter(TTypeBeoordelingList* filter) {
  if (filter == nullptr || GNotilo() == nullptr) return false;
  // The dialog edits this copy, so Cancel leaves the filter untouched.
  TTypeBeoordelingList copy(nullptr, false);
  for (int i = 0; i < filter->Count(); ++i) copy.Add(filter->Items(i));
  TFilterTypeBeoordelingForm form(DialogParent());
  form.SetTypes(&copy);
  if (form.exec() != QDialog::Accepted) return false;
  TTypeBeoordelingList& alle = *GNotilo()->Configuratie()->TypeBeoordelingen();
  filter->Clear();
  // Every type ticked filters nothing, as does none.
  if (copy.Count() != alle.Count()) {
    const std::vector<TtiObject*> chosen = copy.Raw();
    const std::unordered_set<const TtiObject*> ticked(chosen.begin(), chosen.end());
    // In the order of the check list, whatever order they were ticked in.
    for (int i = 0; i < alle.Count(); ++i)
      if (ticked.count(alle.Items(i)) != 0) filter->Add(alle.Items(i));
  }
  return true;
}

}  // namespace notilo
