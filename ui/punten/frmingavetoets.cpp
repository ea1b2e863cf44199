#include "ui/punten/frmingavetoets.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/format.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/commands.h"
#include "ui/common/dateedit.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/savefailure.h"
#include "ui/common/storedinpart.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/saveseries.h"

namespace notilo {

namespace {

// The highest maximum a test may have.
constexpr double HoogsteMaximum = 900;

}  // namespace

std::unique_ptr<TtiObjectList> SortedTypeBeoordelingen() {
  auto list = std::make_unique<TtiObjectList>(nullptr, false);
  if (GNotilo() == nullptr || GNotilo()->Configuratie() == nullptr) return list;
  std::vector<TCodeKleur*> types;
  TTypeBeoordelingList& all = *GNotilo()->Configuratie()->TypeBeoordelingen();
  for (int i = 0; i < all.Count(); ++i) types.push_back(all.GetItems(i));
  std::stable_sort(types.begin(), types.end(), [](const TCodeKleur* a, const TCodeKleur* b) {
    return DisplayTextLess(a->Omschrijving(), b->Omschrijving());
  });
  for (TCodeKleur* type : types) list->Add(type);
  return list;
}

void AddTypeBeoordelingProperty(TtiModelMediator& mediator, QComboBox* combo, TtiObjectList* types) {
  TtiPropertyLinkDef& type = mediator.AddProperty("TypeBeoordeling", combo);
  type.ValueList = types;
  type.DisplayFieldName = "Omschrijving";
}

TIngaveToetsForm::TIngaveToetsForm(QWidget* parent)
    : QDialog(parent), typeBeoordelingen_(SortedTypeBeoordelingen()), mediator_(new TtiModelMediator(this)) {
  setObjectName("IngaveToetsForm");
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

  deDatum_ = new TDateEdit(this);
  deDatum_->setObjectName("DEDatum");
  form->addRow(FormLabel("Datum", deDatum_, this), deDatum_);
  eCode_ = new QLineEdit(this);
  eCode_->setObjectName("ECode");
  form->addRow(FormLabel("Korte omschrijving", eCode_, this), eCode_);
  eOmschrijving_ = new QLineEdit(this);
  eOmschrijving_->setObjectName("EOmschrijving");
  form->addRow(FormLabel("Lange omschrijving", eOmschrijving_, this), eOmschrijving_);
  cbToets_ = new QComboBox(this);
  cbToets_->setObjectName("CBToets");
  form->addRow(FormLabel("Type beoordeling", cbToets_, this), cbToets_);
  cbSoortQuotering_ = new QComboBox(this);
  cbSoortQuotering_->setObjectName("CBSoortQuotering");
  // The item index is the value type's ordinal.
  cbSoortQuotering_->addItems({"(geen)", "Getal", "Letter"});
  form->addRow(FormLabel("Soort quotering", cbSoortQuotering_, this), cbSoortQuotering_);

  auto* maximumRow = new QHBoxLayout();
  seMaximum_ = new QDoubleSpinBox(this);
  seMaximum_->setObjectName("SEMaximum");
  seMaximum_->setRange(0, HoogsteMaximum);
  seMaximum_->setDecimals(2);
  bMaxWijzigen_ = new QPushButton("&Wijzigen", this);
  bMaxWijzigen_->setObjectName("BMaxWijzigen");
  bMaxWijzigen_->setAutoDefault(false);
  maximumRow->addWidget(seMaximum_, 1);
  maximumRow->addWidget(bMaxWijzigen_);
  form->addRow(FormLabel("Max. quotering", seMaximum_, this), maximumRow);

  // The desired score is bound but not edited here: its control stays out of sight.
  seGewenst_ = new QDoubleSpinBox(this);
  seGewenst_->setObjectName("SEGewenst");
  seGewenst_->setRange(0, HoogsteMaximum);
  seGewenst_->setDecimals(4);
  lGewenst_ = FormLabel("Gewenste quotering", seGewenst_, this);
  seGewenst_->hide();
  lGewenst_->hide();

  mCompetenties_ = new QPlainTextEdit(this);
  mCompetenties_->setObjectName("MCompetenties");
  mCompetenties_->setTabChangesFocus(true);
  form->addRow(FormLabel("Competenties", mCompetenties_, this), mCompetenties_);
  dePublicatieDatum_ = new TDateEdit(this);
  dePublicatieDatum_->setObjectName("DEPublicatieDatum");
  form->addRow(FormLabel("Datum Publicatie", dePublicatieDatum_, this), dePublicatieDatum_);
  layout->addLayout(form);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { OKClick(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;

  connect(bMaxWijzigen_, &QPushButton::clicked, this, [this] { Guard([this] { BMaxWijzigenClick(); }); });
  connect(cbSoortQuotering_, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { updateMaxWijzigen(); }); });

  mediator_->AddProperty("Datum", deDatum_);
  mediator_->AddProperty("Code", eCode_);
  mediator_->AddProperty("Omschrijving", eOmschrijving_);
  AddTypeBeoordelingProperty(*mediator_, cbToets_, typeBeoordelingen_.get());
  mediator_->AddProperty("ValueType", cbSoortQuotering_);
  mediator_->AddProperty("Maximum", seMaximum_);
  mediator_->AddProperty("Gewenst", seGewenst_);
  mediator_->AddProperty("Competenties", mCompetenties_);
  mediator_->AddProperty("PublicatieDatum", dePublicatieDatum_);

  SetTabOrder({deDatum_, eCode_, eOmschrijving_, cbToets_, cbSoortQuotering_, seMaximum_, bMaxWijzigen_,
               mCompetenties_, dePublicatieDatum_, bOK_, bCancel_});
  updateMaxWijzigen();
  SetupForm(this);
}

TIngaveToetsForm::~TIngaveToetsForm() {
  // The views go before the list of types they show.
  mediator_->SetActive(false);
}

void TIngaveToetsForm::SetToets(TIngaveToets* toets) {
  if (toets == toets_) return;
  toets_ = toets;
  copies_.Clear();
  if (toets_ != nullptr) AddColumnCopy(copies_, *toets_);
  if (toets_ != nullptr) {
    setWindowTitle(toets_->ObjectState() == posCreate
                       ? QString("Nieuwe beoordeling")
                       : QString::fromStdString(Format("Beoordeling \"%s\" bewerken", toets_->Code().c_str())));
    startMaximum_ = toets_->Maximum();
  }
  maxChanged_ = false;
  mediator_->SetSubject(toets_);
  mediator_->SetActive(toets_ != nullptr);
  updateMaxWijzigen();
}

void TIngaveToetsForm::updateMaxWijzigen() {
  // Only a numeric column has a maximum.
  bMaxWijzigen_->setEnabled(toets_ != nullptr && cbSoortQuotering_->currentIndex() == vtNumerical);
}

std::vector<TBasePunt*> TIngaveToetsForm::ColumnPunten() const {
  std::vector<TBasePunt*> punten;
  if (toets_ == nullptr || toets_->Groep() == nullptr) return punten;
  for (TtiObject* item : *toets_->Groep()->Punten()) {
    auto* punt = static_cast<TBasePunt*>(item);
    if (punt->Toets() == toets_ && !IsDeletedState(*punt)) punten.push_back(punt);
  }
  return punten;
}

double TIngaveToetsForm::HoogstePunt() const {
  double hoogste = 0;
  for (TBasePunt* punt : ColumnPunten())
    if (!punt->IsEmpty()) hoogste = std::max(hoogste, punt->GetValue()->GetAsFloat().ToDouble());
  return hoogste;
}

void TIngaveToetsForm::BMaxWijzigenClick() {
  if (toets_ == nullptr) return;
  TNieuwMaximumForm dialog(this);
  dialog.SetMaximum(seMaximum_->value());
  dialog.SetHoogstePunt(HoogstePunt());
  bool heeftPunten = false;
  for (TBasePunt* punt : ColumnPunten()) heeftPunten = heeftPunten || !punt->IsEmpty();
  dialog.SetOudMaximum(startMaximum_.ToDouble(), heeftPunten);
  if (dialog.exec() != QDialog::Accepted) return;
  maxChanged_ = true;
  newMaximum_ = TFixed::FromDouble(dialog.GetMaximum());
  choice_ = dialog.GetChoice();
  toets_->SetMaximum(newMaximum_);
}

bool TIngaveToetsForm::applyMaximumChoice(TEditCopies& before) {
  const std::vector<TBasePunt*> punten = ColumnPunten();
  if (choice_ == 0) {
    for (TBasePunt* punt : punten)
      if (!punt->IsEmpty() && punt->GetValue()->GetAsFloat() > newMaximum_)
        RaiseNotiloError("Er is een punt bij dat groter is dan het nieuwe maximum");
    return false;
  }
  bool changed = false;
  if (choice_ == 1 && startMaximum_ <= TFixed())
    for (TBasePunt* punt : punten)
      if (!punt->IsEmpty())
        RaiseNotiloError(
            "De punten kunnen niet herberekend worden: het oude maximum is 0.\r\n"
            "Gelieve de punten te behouden of te verwijderen.");
  for (TBasePunt* punt : punten) {
    if (punt->IsEmpty()) continue;
    changed = true;
    before.Add(*punt, &TBasePunt::CreatePuntMemento, &TBasePunt::RestorePuntMemento, PuntName(*punt));
    if (choice_ == 1) {
      TPuntValue* value = punt->GetValue();
      value->SetAsFloat(value->GetAsFloat() * newMaximum_ / startMaximum_);
      punt->MarkDirty();
    } else {
      punt->ClearValue();
    }
  }
  return changed;
}

void TIngaveToetsForm::OKClick() {
  if (toets_ == nullptr) return;
  mediator_->GUIToObject();
  if (!CheckValid(*toets_)) return;
  TEditCopies punten;
  const bool pointsChanged = maxChanged_ && applyMaximumChoice(punten);
  // The column first: when its save fails, no point has been sent and the
  // points go back in memory, so nothing is lost and a second OK applies
  // the choice again.
  try {
    toets_->Save();
  } catch (const std::exception& e) {
    punten.Restore(Format(sKolomNietHersteld, toets_->Code().c_str()));
    ShowSaveFailure(Format(sKolomNietBewaard, toets_->Code().c_str()), {KolomName(*toets_)}, e);
    return;
  }
  // The points the choice changed go after the column's new maximum.
  const int changedPoints = pointsChanged ? choice_ : 0;
  maxChanged_ = false;
  changed_ = true;
  // Nothing the controls still hold reaches the saved test.
  mediator_->SetActive(false);
  accept();
  savePunten(changedPoints);
}

void TIngaveToetsForm::savePunten(int changedPoints) {
  // Every point of the column still awaiting its save goes now, those an
  // earlier change left unsaved too: success is told only when the store
  // holds the column's points as the grid shows them.
  std::vector<TBasePunt*> pending;
  if (TGroep* groep = toets_->Groep())
    for (TtiObject* item : *groep->Punten()) {
      auto* punt = static_cast<TBasePunt*>(item);
      if (punt->Toets() == toets_ && punt->Dirty()) pending.push_back(punt);
    }
  if (pending.empty()) return;
  const std::string code = toets_->Code();
  const std::string maximum = FormatPunt(toets_->Maximum());
  // The store holds the new maximum already: points it still holds as they
  // were now stand on that maximum, and the teacher must know.
  const char* const how = changedPoints == 1 ? "herberekende" : "gewiste";
  TSaveSeries series(Format("De kolom %s werd bewaard, maar niet alle punten ervan.", code.c_str()));
  if (changedPoints != 0)
    series.AddToFirstLine(Format(sMaximumAlBewaard, maximum.c_str(), how, FormatPunt(startMaximum_).c_str()));
  // The totals that show these points no longer match the report: that is
  // stored before any point, so no total claims values the report lacks.
  UnmarkAndSaveDependents(*toets_, series);
  // After a failure the rest is not tried (the server is likely out of
  // reach); what was not stored stays marked for the next save.
  for (TBasePunt* punt : pending) {
    if (series.Failed())
      series.NotTried(PuntName(*punt));
    else
      series.Save(*punt, PuntName(*punt));
  }
  if (changedPoints != 0 && series.Failed()) {
    std::vector<TtiObject*> unsaved;
    for (TBasePunt* punt : pending)
      if (punt->Dirty()) unsaved.push_back(punt);
    const std::string groep = toets_->Groep() != nullptr ? toets_->Groep()->Omschrijving() : std::string();
    NoteStoredInPart(unsaved, Format(sMaximumAlBewaardNotitie, maximum.c_str(), code.c_str(), groep.c_str(), how));
  }
  series.Report();
}

void TIngaveToetsForm::reject() {
  // The views stop writing first: a control that loses focus while the
  // dialog closes must not undo the restore.
  mediator_->SetActive(false);
  // What may have reached the store goes back there at once; a column made
  // here is left marked for its caller, which deletes or frees it.
  if (toets_ != nullptr) copies_.Restore(Format(sKolomNietHersteld, toets_->Code().c_str()));
  copies_.Clear();
  QDialog::reject();
}

void AddColumnCopy(TEditCopies& copies, TBaseToets& toets) {
  // A column its group does not list yet was made for the dialog.
  const bool madeHere = toets.ObjectState() == posCreate &&
                        (toets.Groep() == nullptr || toets.Groep()->Toetsen()->IndexOf(&toets) < 0);
  copies.Add(toets, &TBaseToets::CreateToetsMemento, &TBaseToets::RestoreToetsMemento, KolomName(toets),
             madeHere ? TStoredCopy::coMadeHere : TStoredCopy::coExisting);
}

bool EditIngaveToets(TIngaveToets* toets) {
  TIngaveToetsForm form(DialogParent());
  form.SetToets(toets);
  form.exec();
  return form.Changed();
}

}  // namespace notilo
