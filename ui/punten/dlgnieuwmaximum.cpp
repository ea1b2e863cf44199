/*
 * Asks for a new column maximum and what to do with the existing points. The spin box takes 0 to
 * 900 with two decimals. The three radio buttons carry ids 0, 1 and 2 for keep, rescale and clear,
 * and keep is checked at the start. The caller sets the current maximum, the highest point and the
 * old maximum before exec. OK runs OKClick, which accepts only when the chosen action can be
 * carried out.
 */
#include "ui/punten/dlgnieuwmaximum.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/format.h"
#include "base/regional.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

// A column may have a maximum up to 900; a lower bound here would lower a
// preset above it without a word.
constexpr double HoogsteMaximum = 900;

// "%f" of the messages: two decimals with the regional separator.
std::string FormatTweeDecimalen(double value) {
  // Any '.' the formatting produces becomes the regional separator, for example 12.5 gives "12.50"
  // and then "12,50" with a comma separator.
  std::string text = Format("%.2f", value);
  for (char& c : text)
    if (c == '.') c = RegionalSettings().DecimalSeparator;
  return text;
}

}  // namespace

TNieuwMaximumForm::TNieuwMaximumForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NieuwMaximumForm");
  setWindowTitle("Nieuw maximum");
  auto* layout = new QVBoxLayout(this);

  auto* row = new QHBoxLayout();
  eNieuwMax_ = new QDoubleSpinBox(this);
  eNieuwMax_->setObjectName("ENieuwMax");
  eNieuwMax_->setRange(0, HoogsteMaximum);
  eNieuwMax_->setDecimals(2);
  eNieuwMax_->setSingleStep(1);
  lNieuw_ = FormLabel("Nieuw maximum", eNieuwMax_, this);
  lNieuw_->setObjectName("LNieuw");
  row->addWidget(lNieuw_);
  row->addWidget(eNieuwMax_, 1);
  layout->addLayout(row);

  rgTedoen_ = new QGroupBox("Wat moet er met de huidige punten gebeuren?", this);
  rgTedoen_->setObjectName("RGTedoen");
  auto* choicesLayout = new QVBoxLayout(rgTedoen_);
  choices_ = new QButtonGroup(this);
  const char* const captions[] = {"Punten behouden", "Punten herberekenen", "Punten verwijderen"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(captions[i], rgTedoen_);
    choicesLayout->addWidget(button);
    choices_->addButton(button, i);
  }
  // Keep is checked from the start, so an untouched dialog keeps the points.
  choices_->button(0)->setChecked(true);
  layout->addWidget(rgTedoen_);

  // OK runs the check in OKClick instead of closing directly.
  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { OKClick(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;

  SetTabOrder({eNieuwMax_, choices_->button(0), bOK_, bCancel_});
  eNieuwMax_->setFocus();
  SetupForm(this);
}

TNieuwMaximumForm::~TNieuwMaximumForm() = default;

void TNieuwMaximumForm::SetMaximum(double value) { eNieuwMax_->setValue(value); }

double TNieuwMaximumForm::GetMaximum() const { return eNieuwMax_->value(); }

int TNieuwMaximumForm::GetChoice() const {
  const int choice = choices_->checkedId();
  // checkedId is -1 when no button is checked, and that reads as keep.
  return choice < 0 ? 0 : choice;
}

void TNieuwMaximumForm::SetOudMaximum(double oudMaximum, bool heeftPunten) {
  oudMaximum_ = oudMaximum;
  heeftPunten_ = heeftPunten;
}

void TNieuwMaximumForm::OKClick() {
  // Keeping points above a lower new maximum is refused; a highest point of 0 turns the check off.
  // For example, a highest point of 18, a new maximum of 15 and keep give the message with
  // "18,00". Rescaling or clearing passes.
  if (hoogstePunt_ > 0 && GetMaximum() < hoogstePunt_ && GetChoice() == 0) {
    ShowMessage(
        Format("Er zijn punten (%s) die hoger zijn dan het opgegeven maximum.\r\n"
               "Gelieve een hoger maximum te kiezen of te herberekenen of te verwijderen.",
               FormatTweeDecimalen(hoogstePunt_).c_str()));
    return;
  }
  // Rescaling divides by the old maximum.
  if (GetChoice() == 1 && heeftPunten_ && oudMaximum_ <= 0) {
    ShowMessage(
        "De punten kunnen niet herberekend worden: het oude maximum is 0.\r\n"
        "Gelieve de punten te behouden of te verwijderen.");
    return;
  }
  accept();
}

}  // namespace notilo
