/*
 * Collects the choices for printing test results: one selected test or several ticked ones, the
 * number of decimals, the report font and the page orientation. SetToets gives the single test and
 * SetToetsen fills the list, sorted, with lines_ holding the test behind each row. Ticking
 * anything switches to multi mode. Going back to single mode unticks all rows. done() checks the
 * selection before an OK close. On every close it stores the chosen font name in the environment
 * and the configuration file.
 */
#include "ui/print/dlgprepareprint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "base/datetime.h"
#include "base/format.h"
#include "base/inifile.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Dated tests first, by date; undated ones by code.
std::string SortKey(const TBaseToets& toets) {
  // Dated keys start with "00" and the date as yyyymmdd, so they sort chronologically and before
  // codes that sort after "00". A date of 0 or less counts as no date.
  if (toets.Datum() > 0) return "00" + FormatDateTime("yyyymmdd", toets.Datum());
  return toets.Code();
}

}  // namespace

TPreparePrintForm::TPreparePrintForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreparePrintForm"));
  setWindowTitle(QStringLiteral("Afdrukken resultaat toetsen"));

  edtNoDecimals = new QSpinBox(this);
  edtNoDecimals->setObjectName(QStringLiteral("edtNoDecimals"));
  // Between 0 and 5 decimals, 2 by default.
  edtNoDecimals->setRange(0, 5);
  edtNoDecimals->setValue(2);
  lblNoOfDecimals = FormLabel("Aantal decimalen", edtNoDecimals, this);

  edtFontSelect = new QLineEdit(this);
  edtFontSelect->setObjectName(QStringLiteral("edtFontSelect"));
  // The font name is only set through the font dialog, never typed.
  edtFontSelect->setEnabled(false);
  btnFontSelect = new QPushButton(QStringLiteral("..."), this);
  btnFontSelect->setObjectName(QStringLiteral("btnFontSelect"));
  btnFontSelect->setAutoDefault(false);
  lblFont = FormLabel("Font", btnFontSelect, this);

  RBSingle = new QRadioButton(QStringLiteral("Druk details af voor geselecteerde toets"), this);
  RBSingle->setObjectName(QStringLiteral("RBSingle"));
  CBHideGroupNameColumn = new QCheckBox(QStringLiteral("Klas niet tonen naast leerling."), this);
  CBHideGroupNameColumn->setObjectName(QStringLiteral("CBHideGroupNameColumn"));
  RBMulti = new QRadioButton(QStringLiteral("Druk punten af van meerdere toetsen"), this);
  RBMulti->setObjectName(QStringLiteral("RBMulti"));
  // The group makes the two modes exclusive, so RBSingle's toggled signal fires both when single
  // is chosen and when multi is.
  auto* modes = new QButtonGroup(this);
  modes->addButton(RBSingle);
  modes->addButton(RBMulti);
  RBSingle->setChecked(true);
  CBSelectAllNothing = new QCheckBox(QStringLiteral("Selectie alles/niets"), this);
  CBSelectAllNothing->setObjectName(QStringLiteral("CBSelectAllNothing"));
  CLBToetsen = new QListWidget(this);
  CLBToetsen->setObjectName(QStringLiteral("CLBToetsen"));

  RGOrientation = new QGroupBox(QStringLiteral("Orientatie"), this);
  RGOrientation->setObjectName(QStringLiteral("RGOrientation"));
  RBStaand = new QRadioButton(QStringLiteral("Staand (9 kolommen/blad)"), RGOrientation);
  RBLiggend = new QRadioButton(QStringLiteral("Liggend (15 kolommen/blad)"), RGOrientation);
  RBStaand->setChecked(true);
  auto* orientation = new QVBoxLayout(RGOrientation);
  orientation->addWidget(RBStaand);
  orientation->addWidget(RBLiggend);

  BPDlg = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  BPDlg->setObjectName(QStringLiteral("BPDlg"));
  BPDlg->button(QDialogButtonBox::Ok)->setText(Q(ButtonOK().Caption));
  BPDlg->button(QDialogButtonBox::Cancel)->setText(Q(ButtonCancel().Caption));
  BPDlg->button(QDialogButtonBox::Ok)->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(lblNoOfDecimals, 0, 0);
  grid->addWidget(edtNoDecimals, 0, 1, 1, 2);
  grid->addWidget(lblFont, 1, 0);
  grid->addWidget(edtFontSelect, 1, 1);
  grid->addWidget(btnFontSelect, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(RBSingle);
  auto* hide = new QHBoxLayout;
  hide->addSpacing(20);
  hide->addWidget(CBHideGroupNameColumn);
  layout->addLayout(hide);
  layout->addWidget(RBMulti);
  auto* all = new QHBoxLayout;
  all->addSpacing(20);
  all->addWidget(CBSelectAllNothing);
  layout->addLayout(all);
  layout->addWidget(CLBToetsen, 1);
  layout->addWidget(RGOrientation);
  layout->addWidget(BPDlg);

  setTabOrder(edtNoDecimals, btnFontSelect);
  setTabOrder(btnFontSelect, RBSingle);
  setTabOrder(RBSingle, CBHideGroupNameColumn);
  setTabOrder(CBHideGroupNameColumn, RBMulti);
  setTabOrder(RBMulti, CBSelectAllNothing);
  setTabOrder(CBSelectAllNothing, CLBToetsen);
  setTabOrder(CLBToetsen, RBStaand);
  setTabOrder(RBStaand, RBLiggend);
  setTabOrder(RBLiggend, BPDlg);

  // Starts from the shown family; on cancel the family is left as it was and false tells the
  // caller not to update the edit.
  ChooseFont = [this](QString& family) {
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, QFont(family), this);
    if (ok) family = font.family();
    return ok;
  };

  connect(BPDlg, &QDialogButtonBox::accepted, this, [this] { Guard([&] { accept(); }); });
  connect(BPDlg, &QDialogButtonBox::rejected, this, [this] { Guard([&] { reject(); }); });
  connect(RBSingle, &QRadioButton::toggled, this, [this] { Guard([&] { RBSingleChange(); }); });
  // Any tick or untick in the list switches to multi mode; code that sets check states blocks this
  // signal first.
  connect(CLBToetsen, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { Guard([&] { CLBToetsenClickCheck(item); }); });
  connect(CBSelectAllNothing, &QCheckBox::toggled, this,
          [this](bool checked) { Guard([&] { CBSelectAllNothingChange(checked); }); });
  connect(btnFontSelect, &QPushButton::clicked, this, [this] { Guard([&] { btnFontSelectClick(); }); });

  UpdateEnabled();
  SetupForm(this);
}

TPreparePrintForm::~TPreparePrintForm() = default;

void TPreparePrintForm::SetToets(TBaseToets* toets) {
  // A repeated pointer keeps the label as it is; a null test leaves the previous label text.
  if (toets == toets_) return;
  toets_ = toets;
  if (toets_ != nullptr)
    RBSingle->setText(Q(Format("Druk details af van geselecteerde toets (%s)", toets_->Omschrijving().c_str())));
}

void TPreparePrintForm::SetToetsen(const TBaseToetsList* toetsen) {
  if (toetsen == toetsen_) return;
  toetsen_ = toetsen;
  // Blocked so the unchecked states set below do not fire itemChanged and switch to multi mode.
  const QSignalBlocker block(CLBToetsen);
  CLBToetsen->setUpdatesEnabled(false);
  CLBToetsen->clear();
  lines_.clear();
  if (toetsen_ != nullptr) {
    std::vector<std::pair<std::string, TBaseToets*>> sorted;
    for (TtiObject* item : *toetsen_) {
      auto* toets = static_cast<TBaseToets*>(item);
      // Keys are upper-cased so undated tests sort by code regardless of case.
      sorted.emplace_back(UpperCase(SortKey(*toets)), toets);
    }
    // A stable sort keeps tests with equal keys in their list order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, toets] : sorted) {
      std::string datum = DatumToStr(toets->Datum());
      if (datum.empty()) datum = "(geen datum)";
      auto* line = new QListWidgetItem(
          Q(Format("%s : %s (%s)", datum.c_str(), toets->Omschrijving().c_str(), toets->Code().c_str())), CLBToetsen);
      line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
      line->setCheckState(Qt::Unchecked);
      // lines_ is kept parallel to the rows, so row i's test is lines_[i].
      lines_.push_back(toets);
    }
  }
  CLBToetsen->setUpdatesEnabled(true);
}

TBaseToets* TPreparePrintForm::ToetsOfLine(int row) const {
  // Rows outside lines_ give nullptr instead of reading past the end.
  return row >= 0 && row < static_cast<int>(lines_.size()) ? lines_[static_cast<size_t>(row)] : nullptr;
}

void TPreparePrintForm::GetSelectedToetsen(TBaseToetsList& list) const {
  list.Clear();
  for (int row = 0; row < CLBToetsen->count(); ++row) {
    // The list is cleared first and then filled in row order, which is the sorted order.
    if (CLBToetsen->item(row)->checkState() == Qt::Checked) list.Add(static_cast<TtiObject*>(ToetsOfLine(row)));
  }
}

bool TPreparePrintForm::IsMulti() const { return RBMulti->isChecked(); }
bool TPreparePrintForm::IsLandscape() const { return RBLiggend->isChecked(); }

void TPreparePrintForm::UpdateEnabled() {
  CLBToetsen->setEnabled(true);
  RGOrientation->setEnabled(true);
  CBSelectAllNothing->setEnabled(true);
  // Hiding the class column only applies to the single-test print, so that box is active only in
  // single mode.
  CBHideGroupNameColumn->setEnabled(RBSingle->isChecked());
}

void TPreparePrintForm::SetAllChecked(bool checked) {
  // Blocked so that ticking every row does not fire itemChanged once per row.
  const QSignalBlocker block(CLBToetsen);
  for (int row = 0; row < CLBToetsen->count(); ++row)
    CLBToetsen->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TPreparePrintForm::RBSingleChange() {
  UpdateEnabled();
  // Returning to single mode unticks every row, so a later switch to multi starts from nothing
  // ticked.
  if (RBSingle->isChecked()) SetAllChecked(false);
}

void TPreparePrintForm::CLBToetsenClickCheck(QListWidgetItem*) { RBMulti->setChecked(true); }

void TPreparePrintForm::CBSelectAllNothingChange(bool checked) {
  SetAllChecked(checked);
  RBMulti->setChecked(true);
}

void TPreparePrintForm::btnFontSelectClick() {
  QString family = edtFontSelect->text();
  // ChooseFont may be empty; then the button does nothing.
  if (ChooseFont && ChooseFont(family)) edtFontSelect->setText(family);
}

void TPreparePrintForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Guard([&] {
    // The font name is reloaded from the environment each time the dialog is shown; without an
    // environment the edit keeps its text.
    if (const TEnvironment* environment = GEnvironment()) edtFontSelect->setText(Q(environment->ReportFontName()));
    UpdateEnabled();
  });
}

bool TPreparePrintForm::CanCloseWithOK() {
  if (IsMulti()) {
    // Multi mode needs at least one ticked row.
    for (int row = 0; row < CLBToetsen->count(); ++row)
      if (CLBToetsen->item(row)->checkState() == Qt::Checked) return true;
    MessageDlg("Ongeldige selectie", "U dient een of meerdere toetsen aan te vinken die afgedrukt moeten worden.",
               mtError, {ButtonOK()});
    return false;
  }
  // Single mode needs the test set through SetToets.
  if (toets_ != nullptr) return true;
  MessageDlg("Ongeldige selectie", "U dient de toets aan te duiden die afgedrukt moet worden.", mtError, {ButtonOK()});
  return false;
}

namespace {

// Only the dialog's own setting goes into the configuration file: a mode or a
// gradebook given on the command line for this run never becomes the
// teacher's lasting configuration.
void SaveReportFontName(const TEnvironment& environment) {
  TIniFile ini(TEnvironment::GetConfigDir(true) + "notilo.ini");
  ini.WriteString("Configuration", "ReportFontName", environment.ReportFontName());
  ini.UpdateFile();
}

}  // namespace

void TPreparePrintForm::done(int result) {
  bool close = true;
  Guard([&] {
    // Overriding done() makes every OK path go through this check. A failed check keeps the dialog
    // open and leaves the font name unsaved.
    if (result == QDialog::Accepted && !CanCloseWithOK()) {
      close = false;
      return;
    }
    // Cancel reaches this as well, so the font name shown is stored and saved on any close.
    if (TEnvironment* environment = GEnvironment()) {
      environment->SetReportFontName(edtFontSelect->text().toStdString());
      SaveReportFontName(*environment);
    }
  });
  if (close) QDialog::done(result);
}

}  // namespace notilo
