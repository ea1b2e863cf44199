/*
 * Shows the entered test columns of a list as a check list and lets the teacher tick the ones to
 * copy. SetToetsen fills the items, each holding its test as the item object. The "alles/niets"
 * box ticks or clears every item at once. OKClick only closes the dialog when at least one item is
 * ticked. SelectToetsen creates the dialog, runs it modally and afterwards copies the ticked tests
 * into the caller's list.
 */
#include "ui/punten/dlgselecttests.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/format.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "ui/binding/checklistbox.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

std::string SelectTestText(const TBaseToets& toets) {
  std::string datum = DatumToStr(toets.Datum());
  // A test whose date formats to an empty string still gets a readable item, such as "(geen datum)
  // : description (code)".
  if (datum.empty()) datum = "(geen datum)";
  return Format("%s : %s (%s)", datum.c_str(), toets.Omschrijving().c_str(), toets.Code().c_str());
}

TSelectTestsForm::TSelectTestsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SelectTestsForm");
  setWindowTitle("Selecteer de beoordelingen om te kopieren");
  auto* layout = new QVBoxLayout(this);
  clbToetsen_ = new TCheckListBox(this);
  clbToetsen_->setObjectName("CLBToetsen");
  layout->addWidget(clbToetsen_, 1);
  cbSelect_ = new QCheckBox("Selectie alles/niets", this);
  cbSelect_->setObjectName("CBSelect");
  layout->addWidget(cbSelect_);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { OKClick(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;
  connect(cbSelect_, &QCheckBox::toggled, this, [this] { Guard([this] { CBSelectChange(); }); });

  SetTabOrder({clbToetsen_, cbSelect_, bOK_, bCancel_});
  clbToetsen_->setFocus();
  SetupForm(this);
}

TSelectTestsForm::~TSelectTestsForm() = default;

void TSelectTestsForm::SetToetsen(TBaseToetsList* toetsen) {
  // Passing the same list again keeps the items and their ticks. A different list rebuilds them,
  // and nullptr leaves the list empty.
  if (toetsen == toetsen_) return;
  toetsen_ = toetsen;
  clbToetsen_->ClearItems();
  if (toetsen_ == nullptr) return;
  for (int i = 0; i < toetsen_->Count(); ++i) {
    TBaseToets* toets = toetsen_->GetItems(i);
    // Only entered columns can be copied.
    if (dynamic_cast<TIngaveToets*>(toets) != nullptr) clbToetsen_->AddItem(SelectTestText(*toets), toets);
  }
}

void TSelectTestsForm::GetSelectedToetsen(TBaseToetsList& list) const {
  // Whatever `list` held before is dropped, so it ends up with exactly the ticked tests.
  list.Clear();
  for (int i = 0; i < clbToetsen_->Count(); ++i)
    if (clbToetsen_->Checked(i)) list.Add(clbToetsen_->ItemObject(i));
}

int TSelectTestsForm::SelectedCount() const {
  int count = 0;
  for (int i = 0; i < clbToetsen_->Count(); ++i)
    if (clbToetsen_->Checked(i)) ++count;
  return count;
}

void TSelectTestsForm::CBSelectChange() {
  for (int i = 0; i < clbToetsen_->Count(); ++i) clbToetsen_->SetChecked(i, cbSelect_->isChecked());
}

void TSelectTestsForm::OKClick() {
  // With nothing ticked the dialog stays open after the message, so an accepted dialog always has
  // a selection.
  if (SelectedCount() == 0) {
    ShowMessage("Er is geen beoordeling aangeduid om te kopiëren.");
    return;
  }
  accept();
}

bool SelectToetsen(TBaseToetsList* toetsen, TBaseToetsList& selected) {
  TSelectTestsForm form(DialogParent());
  form.SetToetsen(toetsen);
  // On Cancel, `selected` is left as the caller passed it.
  if (form.exec() != QDialog::Accepted) return false;
  form.GetSelectedToetsen(selected);
  return selected.Count() > 0;
}

}  // namespace notilo
