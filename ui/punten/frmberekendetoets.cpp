/*
 * Edits a calculated total in a dialog: its dates, code, descriptions, evaluation type, maximum
 * and a formula shown as a grid of weighted columns. SetToets takes a copy of the test for reject
 * to restore, reads the test's formula into a TDisplayFormuleList and binds that list to the grid
 * through TMediatorFormule. The mediator's TFormuleModel writes each weight edit straight back
 * into the test's formula. Columns are added from a picker fed by Candidates and removed with the
 * delete action. OK pushes the formula and then the controls into the test, checks it and saves
 * it. Every mediator is switched off before the dialog lets go of the test, so no view writes into
 * it afterwards.
 */
#include "ui/punten/frmberekendetoets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/format.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/actions.h"
#include "ui/common/commands.h"
#include "ui/common/dateedit.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/savefailure.h"
#include "ui/punten/dlgselectbeoordeling.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/saveseries.h"

namespace notilo {

namespace {

// Upper bound of the maximum spin box; its lower bound is 0.
constexpr double HoogsteMaximum = 900;

// The three places of the weight column: 0 to 999.
bool ReadWeight(const QString& text, int& weight) {
  // Up to three digits after an optional plus sign: "+12", "7" and "999" pass, while "-1", "12+",
  // "1,5", "1000" and an empty text fail. The pattern is static, so it is built only once.
  static const QRegularExpression wholeNumber("^\\+?[0-9]{1,3}$");
  if (!wholeNumber.match(text).hasMatch()) return false;
  weight = text.toInt();
  return true;
}

}  // namespace

// ---------------------------------------------------------------- formula grid

Qt::ItemFlags TFormuleModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags result = TObjectListModel::flags(index);
  // Only the weight column becomes editable; every other column keeps the base model's flags.
  if (index.isValid() && index.column() == 0) result |= Qt::ItemIsEditable;
  return result;
}

QVariant TFormuleModel::data(const QModelIndex& index, int role) const {
  // The editor is filled with the weight as FormatPunt renders it. setData compares against that
  // same text, which is how it recognises an editor the teacher left alone.
  if (role == Qt::EditRole && index.isValid() && index.column() == 0) {
    if (const auto* item = dynamic_cast<const TDisplayFormuleItem*>(ObjectAt(index.row())))
      return QString::fromStdString(FormatPunt(item->Weight()));
  }
  return TObjectListModel::data(index, role);
}

bool TFormuleModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Any other role, column or invalid index is refused, so only column 0 can ever be written
  // through this model.
  if (role != Qt::EditRole || !index.isValid() || index.column() != 0) return false;
  auto* item = dynamic_cast<TDisplayFormuleItem*>(ObjectAt(index.row()));
  if (item == nullptr) return false;
  const QString text = value.toString().trimmed();
  // An editor left as it opened changes nothing, also on a weight the
  // formula text gave as a decimal.
  if (text == QString::fromStdString(FormatPunt(item->Weight()))) return true;
  int weight = 0;
  // Only a whole number in range changes the weight: a sign alone or a sign
  // after the digits is no weight, and a decimal separator must never be dropped.
  if (!ReadWeight(text, weight)) {
    // The message quotes the refused text, and returning false leaves the item's weight as it was.
    ShowMessage(Format(sWegingGeheel, text.toStdString().c_str()));
    return false;
  }
  // The weight and the test's formula change together inside one Guard, and Guard's result becomes
  // setData's result.
  return Guard([&] {
    // With no TDisplayFormuleList subject or no test, only the item's weight changes;
    // UpdateFormule on OK then brings the test's formula up to date.
    item->SetWeight(TFixed::FromInt(weight));
    // The formula (and so the maximum) follows every weight at once.
    if (auto* list = dynamic_cast<TDisplayFormuleList*>(Subject()); list != nullptr && toets_ != nullptr)
      toets_->SetFormule(list->GetFormule());
  });
}

QWidget* TWeightDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setMaxLength(3);
  // The validator lets signs and both separators through, so a typed decimal such as "1,5" reaches
  // setData and gets the message there. The three-character cap matches the three places that
  // ReadWeight accepts.
  editor->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9+\\-,.]{0,3}"), editor));
  return editor;
}

void TWeightDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  // An editor that is not a QLineEdit commits nothing.
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) model->setData(index, edit->text(), Qt::EditRole);
}

TMediatorFormule::TMediatorFormule(QTableView* grid, QObject* parent)
    : QObject(parent), grid_(grid), model_(new TFormuleModel(this)), delegate_(new TWeightDelegate(this)) {
  // The weight must stay column 0: flags, data, setData and the delegate all key on that index.
  model_->SetColumns({{"weight", "Weging", ScaleX(60), Qt::AlignCenter},
                      {"code", "Korte", ScaleX(60), Qt::AlignCenter},
                      {"caption", "Lange omschrijving", ScaleX(250)},
                      {"maximum", "Maximum", ScaleX(60)},
                      {"TypeBeoordeling", "Type beoordeling", ScaleX(120)}});
  grid_->setModel(model_);
  grid_->setItemDelegateForColumn(0, delegate_);
  grid_->verticalHeader()->hide();
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  // Editing opens as soon as a cell becomes current or on any key, so weights can be typed one row
  // after another.
  grid_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  for (int i = 0; i < static_cast<int>(model_->Columns().size()); ++i)
    grid_->setColumnWidth(i, model_->Columns()[static_cast<size_t>(i)].Width);
  // Every column in sight: the dialog is as wide as they are.
  grid_->setMinimumWidth(ColumnsWidth(*grid_));
}

TMediatorFormule::~TMediatorFormule() {
  // The grid is held in a QPointer and may already be gone. The model is detached only if the grid
  // still shows it, so the view never keeps a pointer to a model this mediator owns.
  if (grid_ != nullptr && grid_->model() == model_) grid_->setModel(nullptr);
}

void TMediatorFormule::SetBerekenToets(TBerekenToets* toets) {
  toets_ = toets;
  // While the mediator is inactive the model holds no test, so a weight edit cannot reach the
  // formula.
  model_->SetBerekenToets(active_ ? toets_ : nullptr);
}

void TMediatorFormule::SetSubject(TDisplayFormuleList* list) {
  // Passing the same list again does not reset the model.
  if (list == subject_) return;
  subject_ = list;
  if (active_) model_->SetSubject(subject_);
}

// Switching off empties the model of both the test and the list. Switching on binds whatever
// SetBerekenToets and SetSubject stored in the meantime.
void TMediatorFormule::SetActive(bool value) {
  active_ = value;
  model_->SetBerekenToets(active_ ? toets_ : nullptr);
  model_->SetSubject(active_ ? subject_ : nullptr);
}

TtiObject* TMediatorFormule::SelectedObject() const {
  if (grid_ == nullptr) return nullptr;
  const QModelIndex current = grid_->currentIndex();
  return current.isValid() ? model_->ObjectAt(current.row()) : nullptr;
}

void TMediatorFormule::UpdateFormule() {
  // Rebuilds the test's formula text from the list. It runs after each add and remove, and on OK
  // before the controls are read.
  if (toets_ != nullptr && subject_ != nullptr) toets_->SetFormule(subject_->GetFormule());
}

// ---------------------------------------------------------------- dialog

TBerekendeToetsForm::TBerekendeToetsForm(QWidget* parent)
    : QDialog(parent),
      formule_(std::make_unique<TDisplayFormuleList>()),
      typeBeoordelingen_(SortedTypeBeoordelingen()),
      mediator_(new TtiModelMediator(this)),
      periodeMediator_(new TtiModelMediator(this)),
      actions_(new TActionList(this)) {
  setObjectName("BerekendeToetsForm");
  auto* layout = new QVBoxLayout(this);

  auto* top = new QFormLayout();
  top->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  eDatum_ = new TDateEdit(this);
  eDatum_->setObjectName("EDatum");
  top->addRow(FormLabel("&Datum", eDatum_, this), eDatum_);
  eCode_ = new QLineEdit(this);
  eCode_->setObjectName("ECode");
  top->addRow(FormLabel("&Korte omschrijving", eCode_, this), eCode_);
  eOmschrijving_ = new QLineEdit(this);
  eOmschrijving_->setObjectName("EOmschrijving");
  top->addRow(FormLabel("&Lange omschrijving", eOmschrijving_, this), eOmschrijving_);
  cbToets_ = new QComboBox(this);
  cbToets_->setObjectName("CBToets");
  top->addRow(FormLabel("&Type", cbToets_, this), cbToets_);
  auto* periode = new QHBoxLayout();
  lPeriodeCode_ = new QLabel(this);
  lPeriodeCode_->setObjectName("LPeriodeCode");
  lPeriodeOmschrijving_ = new QLabel(this);
  lPeriodeOmschrijving_->setObjectName("LPeriodeOmschrijving");
  periode->addWidget(lPeriodeCode_);
  periode->addWidget(lPeriodeOmschrijving_, 1);
  top->addRow(new QLabel("Periode", this), periode);
  layout->addLayout(top);

  gFormule_ = new QTableView(this);
  gFormule_->setObjectName("GFormule");
  layout->addWidget(FormLabel("&Formule", gFormule_, this));
  auto* middle = new QHBoxLayout();
  middle->addWidget(gFormule_, 1);
  aAdd_ = new QAction(NotiloIcon("add"), "Beoordelingen toevoegen aan de formule", this);
  aAdd_->setObjectName("AAdd");
  aDelete_ = new QAction(NotiloIcon("delete"), "Beoordeling verwijderen uit de formule", this);
  aDelete_->setObjectName("ADelete");
  auto* side = new QVBoxLayout();
  sbAddColumn_ = SpeedButton(aAdd_, this);
  sbAddColumn_->setObjectName("SBAddColumn");
  sbDeleteColumn_ = SpeedButton(aDelete_, this);
  sbDeleteColumn_->setObjectName("SBDeleteColumn");
  side->addWidget(sbAddColumn_);
  side->addWidget(sbDeleteColumn_);
  side->addStretch(1);
  middle->addLayout(side);
  layout->addLayout(middle, 1);

  auto* lower = new QFormLayout();
  lower->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  seMaximum_ = new QDoubleSpinBox(this);
  seMaximum_->setObjectName("SEMaximum");
  seMaximum_->setRange(0, HoogsteMaximum);
  seMaximum_->setSingleStep(1);
  // Whole steps, but a maximum the formula makes with decimals is kept.
  seMaximum_->setDecimals(2);
  lower->addRow(FormLabel("Ma&ximum", seMaximum_, this), seMaximum_);
  dePublicatieDatum_ = new TDateEdit(this);
  dePublicatieDatum_->setObjectName("DEPublicatieDatum");
  lower->addRow(FormLabel("Datum publicatie", dePublicatieDatum_, this), dePublicatieDatum_);
  layout->addLayout(lower);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { OKClick(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;

  formuleMediator_ = new TMediatorFormule(gFormule_, this);
  // Adding needs a test; deleting needs a current row in the grid. UpdateActions re-evaluates both
  // checks after each change.
  actions_->Add(
      aAdd_, [this] { return toets_ != nullptr; }, [this] { AAddExecute(); });
  actions_->Add(
      aDelete_, [this] { return formuleMediator_->SelectedObject() != nullptr; }, [this] { ADeleteExecute(); });

  mediator_->AddProperty("Datum", eDatum_);
  mediator_->AddProperty("PublicatieDatum", dePublicatieDatum_);
  mediator_->AddProperty("Code", eCode_);
  mediator_->AddProperty("Omschrijving", eOmschrijving_);
  mediator_->AddProperty("Maximum", seMaximum_);
  // The evaluation-type combo is filled from typeBeoordelingen_, which the dialog owns, so that
  // list lives as long as the binding does.
  AddTypeBeoordelingProperty(*mediator_, cbToets_, typeBeoordelingen_.get());
  // A second mediator shows the report period's code and description in the two labels.
  periodeMediator_->AddProperty("Code", lPeriodeCode_);
  periodeMediator_->AddProperty("Omschrijving", lPeriodeOmschrijving_);

  SetTabOrder({eDatum_, eCode_, eOmschrijving_, cbToets_, gFormule_, seMaximum_, dePublicatieDatum_, bOK_, bCancel_});
  SetupForm(this);
}

TBerekendeToetsForm::~TBerekendeToetsForm() {
  // The views and the grid let go of the lists before those are freed.
  formuleMediator_->SetActive(false);
  mediator_->SetActive(false);
  periodeMediator_->SetActive(false);
}

void TBerekendeToetsForm::SetToets(TBerekenToets* toets) {
  // Passing the same test again keeps the copy taken the first time, so reject still restores the
  // state from before that first call.
  if (toets == toets_) return;
  toets_ = toets;
  // copies_ now holds what reject restores. The copy of a previous test is dropped without being
  // restored.
  copies_.Clear();
  if (toets_ != nullptr) AddColumnCopy(copies_, *toets_);
  // A test that is not stored yet (posCreate) gets the title for a new total; any other test gets
  // its code in the title.
  if (toets_ != nullptr)
    setWindowTitle(toets_->ObjectState() == posCreate
                       ? QString("Nieuw berekend totaal")
                       : QString::fromStdString(Format("Berekend totaal \"%s\" bewerken", toets_->Code().c_str())));
  // The grid is switched off before the list is refilled, so it never shows the old formula's rows
  // alongside the new test.
  formuleMediator_->SetActive(false);
  formule_->BerekenToets = toets_;
  formule_->SetFormule(toets_ != nullptr ? toets_->Formule() : std::string());
  mediator_->SetSubject(toets_);
  mediator_->SetActive(toets_ != nullptr);
  TRapportPeriode* periode = toets_ != nullptr ? toets_->RapportPeriode() : nullptr;
  // The period mediator is inactive while its subject changes and becomes active only with a
  // period. With no period the labels are cleared here, since no mediator writes them.
  periodeMediator_->SetActive(false);
  periodeMediator_->SetSubject(periode);
  periodeMediator_->SetActive(periode != nullptr);
  if (periode == nullptr) {
    lPeriodeCode_->clear();
    lPeriodeOmschrijving_->clear();
  }
  // Test and list are set before activation, so SetActive binds both at once.
  formuleMediator_->SetBerekenToets(toets_);
  formuleMediator_->SetSubject(formule_.get());
  formuleMediator_->SetActive(true);
  actions_->UpdateActions();
}

std::unique_ptr<TBaseToetsList> TBerekendeToetsForm::Candidates() const {
  auto candidates = std::make_unique<TBaseToetsList>(nullptr, false);
  // With no test or no column list, the picker gets an empty list.
  if (toets_ == nullptr || toetsen_ == nullptr) return candidates;
  std::unordered_set<const TBaseToets*> used;
  // Columns already in the formula are left out of the picker.
  for (int i = 0; i < formule_->Count(); ++i) used.insert(formule_->GetToets(i));
  for (int i = 0; i < toetsen_->Count(); ++i) {
    TBaseToets* toets = toetsen_->GetItems(i);
    // Only numerical columns of the same Vak qualify, and the total being edited is skipped.
    if (toets == toets_ || toets->Vak() != toets_->Vak() || toets->ValueType() != vtNumerical) continue;
    // A column that already uses this one would make a cycle.
    if (auto* bereken = dynamic_cast<TBerekenToets*>(toets); bereken != nullptr && bereken->DependsOn(toets_)) continue;
    if (used.count(toets) != 0) continue;
    candidates->Add(toets);
  }
  return candidates;
}

void TBerekendeToetsForm::AAddExecute() {
  if (toets_ == nullptr) return;
  std::unique_ptr<TBaseToetsList> candidates = Candidates();
  TSelectBeoordelingenform picker(this);
  picker.SetToetsen(candidates.get());
  if (picker.exec() != QDialog::Accepted) return;
  std::unordered_map<std::string, TBaseToets*> byCode;
  // The candidates are walked backwards, so where two share a code, the one earliest in the list
  // ends up in byCode.
  for (int i = candidates->Count() - 1; i >= 0; --i) byCode[candidates->GetItems(i)->Code()] = candidates->GetItems(i);
  {
    TtiUpdateScope scope(*formule_);
    // A selected code that is not among the candidates is skipped.
    for (const std::string& code : picker.SelectedCodes())
      if (auto it = byCode.find(code); it != byCode.end()) formule_->AddToets(it->second);
  }
  // The test's formula, and with it the maximum, follows the additions at once.
  formuleMediator_->UpdateFormule();
  actions_->UpdateActions();
}

void TBerekendeToetsForm::ADeleteExecute() {
  TtiObject* item = formuleMediator_->SelectedObject();
  if (item == nullptr) return;
  // The grid's current item is removed from the list, and the test's formula follows on the next
  // line.
  formule_->Remove(item);
  formuleMediator_->UpdateFormule();
  actions_->UpdateActions();
}

void TBerekendeToetsForm::OKClick() {
  if (toets_ == nullptr) return;
  // The formula goes in first and GUIToObject writes the controls after it, maximum included. The
  // test therefore holds what the dialog shows when CheckValid looks at it.
  formuleMediator_->UpdateFormule();
  mediator_->GUIToObject();
  // An invalid test keeps the dialog open and nothing is saved.
  if (!CheckValid(*toets_)) return;
  // The column's values must be sent to the report again.
  toets_->SetDoorgestuurd(false);
  try {
    toets_->Save();
  } catch (const std::exception& e) {
    // A failed save names the column and the error and leaves the dialog open. The test keeps the
    // cleared mark from SetDoorgestuurd(false).
    ShowSaveFailure(Format(sKolomNietBewaard, toets_->Code().c_str()), {KolomName(*toets_)}, e);
    return;
  }
  // The views are switched off before accept, so controls closing with the dialog cannot write
  // into the saved test.
  formuleMediator_->SetActive(false);
  mediator_->SetActive(false);
  periodeMediator_->SetActive(false);
  accept();
}

void TBerekendeToetsForm::reject() {
  // The views stop writing first: a control that loses focus while the
  // dialog closes must not undo the restore.
  formuleMediator_->SetActive(false);
  mediator_->SetActive(false);
  periodeMediator_->SetActive(false);
  // What may have reached the store goes back there at once; a total made
  // here is left marked for its caller, which deletes or frees it.
  if (toets_ != nullptr) copies_.Restore(Format(sKolomNietHersteld, toets_->Code().c_str()));
  copies_.Clear();
  QDialog::reject();
}

bool EditBerekendeToets(TBerekenToets* toets, TBaseToetsList* toetsen) {
  // The form lives on the stack: after exec, its destructor deactivates every mediator before the
  // formula list is freed. Candidates reads the column list only when the add action runs, so
  // setting it after SetToets is enough.
  TBerekendeToetsForm form(DialogParent());
  form.SetToets(toets);
  form.SetToetsen(toetsen);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
