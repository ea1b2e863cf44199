/*
 * A dialog that, for one group and subject, proposes report-point columns and creates them on
 * request. The first show queues FormShow. FormShow logs on, fetches each source's report periods
 * into periodes_ and lets the model analyse them into actions, which the mediator shows in the
 * tree. If that fails, or there is nothing to make, it says why and rejects instead. BSynchroClick
 * runs the actions once and names every selected column the server did not store. Closing answers
 * Accepted only when none are left unstored, which is what SynchronizeToetsen returns to its
 * caller.
 */
#include "ui/synchro/frmsynchronizetoetsen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/mdlsynchro.h"
#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/savefailure.h"
#include "ui/synchro/synchrofailure.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {

TSynchronizeToetsenForm::TSynchronizeToetsenForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SynchronizeToetsenForm");
  setWindowTitle("Kolommen voor rapportpunten");
  model_ = std::make_unique<TUpdateToetsPeriodes>();

  auto* layout = new QVBoxLayout(this);
  Panel1_ = new QLabel("Volgende kolommen voor rapport punten worden aangemaakt:", this);
  Panel1_->setObjectName("Panel1");
  Panel1_->setFrameShape(QFrame::StyledPanel);
  Panel1_->setMargin(6);
  layout->addWidget(Panel1_);
  TVToetsen_ = new QTreeView(this);
  TVToetsen_->setObjectName("TVToetsen");
  TVToetsen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TVToetsen_->setHeaderHidden(true);
  Panel1_->setBuddy(TVToetsen_);
  layout->addWidget(TVToetsen_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BSynchro_ = new QPushButton(NotiloIcon("execute"), "&Aanmaken", this);
  BSynchro_->setObjectName("BSynchro");
  BSynchro_->setDefault(true);
  BClose_ = new QPushButton(NotiloIcon("close"), "&Sluiten", this);
  BClose_->setObjectName("BClose");
  BClose_->setAutoDefault(false);
  buttons->addWidget(BSynchro_);
  buttons->addWidget(BClose_);
  layout->addLayout(buttons);
  // Pressing "&Aanmaken" leaves the dialog open.
  connect(BSynchro_, &QPushButton::clicked, this, [this] { Guard([this] { BSynchroClick(); }); });
  // Accepted is answered only after a run that stored every selected column, so SynchronizeToetsen
  // returns true only then.
  connect(BClose_, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (created_)
        accept();
      else
        reject();
    });
  });
  setTabOrder(TVToetsen_, BSynchro_);
  setTabOrder(BSynchro_, BClose_);
  resize(520, 380);
  SetupForm(this);
}

// The mediator is built on the model's action list and the tree view, so it is released before the
// model it reads from.
TSynchronizeToetsenForm::~TSynchronizeToetsenForm() {
  mediator_.reset();
  model_.reset();
  comm_.reset();
}

void TSynchronizeToetsenForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent fires on every show, for example after a restore, but the preparation must run once.
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the show: the dialog's own loop must be running when FormShow closes it.
  QPointer<TSynchronizeToetsenForm> self(this);
  // Queuing with a zero delay lets exec start its loop before FormShow may call reject. The
  // QPointer check keeps a dialog deleted before the queued call from being touched.
  QTimer::singleShot(0, this, [self] {
    if (self) Guard([&] { self->FormShow(); });
  });
}

void TSynchronizeToetsenForm::FormShow() {
  // A second guard, so a direct call after the queued one does not log on and fetch again.
  if (shown_) return;
  shown_ = true;
  // SetGroep and SetVak must both be called before the dialog is shown.
  if (groep_ == nullptr || vak_ == nullptr) throw Exception("Moet een vak en notilo hebben om te synchroniseren");
  try {
    Prepare();
  } catch (const std::exception& e) {
    // Columns are never made from half-read periods: the dialog goes.
    BSynchro_->setEnabled(false);
    reject();
    ShowSynchroFailure("De kolommen voor rapportpunten kunnen niet voorbereid worden.", {NotCreated()}, e);
  }
}

std::string TSynchronizeToetsenForm::NotCreated() const {
  // A subject named "Wiskunde" gives "Kolommen voor rapportpunten van Wiskunde"; without a subject
  // the name part is empty.
  return Format("Kolommen voor rapportpunten van %s", vak_ != nullptr ? vak_->Naam().c_str() : "");
}

void TSynchronizeToetsenForm::Prepare() {
  comm_ = std::make_unique<TWebSiteComm>();
  // Nothing is read without a logon: a failed one is told and ends the dialog.
  if (!ConnectOrShowFailure(*comm_, {NotCreated()})) {
    BSynchro_->setEnabled(false);
    reject();
    return;
  }
  model_->Groep = groep_;
  model_->Vak = vak_;
  // The group's sources are read again unless their list is already clean, so the loop below sees
  // the stored sources.
  if (groep_->Bronnen()->ObjectState() != posClean) groep_->Bronnen()->Read();
  for (int i = 0; i < groep_->Bronnen()->Count(); ++i) {
    TBron* bron = groep_->Bronnen()->GetItems(i);
    // A source without a period list adds nothing, so the model only gets sources with periods.
    auto periodes = comm_->GetRapportPeriodes(bron->BronID(), BronSubTypeToBronDataType(bron->BronSubType()));
    if (!periodes) continue;
    // periodes_ owns each list, and the model's entry keeps only a raw pointer to it. Moving
    // unique_ptrs as the vector grows leaves the lists where they are, so back().get() stays
    // valid.
    periodes_.push_back(std::move(periodes));
    model_->PeriodeData()->Add(std::make_unique<TBronWithPeriode>(bron, periodes_.back().get()));
  }
  if (model_->PeriodeData()->Count() == 0) {
    ShowMessage(
        "Kan geen kolommen ophalen voor rapportpunten:\n"
        "Er zijn geen klasgegevens beschikbaar voor deze groep.");
    reject();
    return;
  }
  // Analyse fills both the duplicate codes and the actions. One duplicate blocks the whole
  // proposal, even columns that could be made.
  model_->Analyse();
  if (!model_->DubbeleCodes().empty()) {
    std::string message = "De volgende kolom(men) bestaan reeds, en kunnen niet aangemaakt worden:\n";
    for (const std::string& code : model_->DubbeleCodes()) message += code + "\n";
    ShowMessage(message);
    reject();
    return;
  }
  if (model_->Actions()->Count() == 0) {
    ShowMessage("Er moeten geen kolommen voor rapportpunten worden toegevoegd.");
    reject();
    return;
  }
  // The mediator exists only when there are actions; BSynchroClick does nothing without it.
  mediator_ = std::make_unique<TUpdateActionMediator>(model_->Actions(), TVToetsen_);
}

void TSynchronizeToetsenForm::BSynchroClick() {
  if (!mediator_ || executed_ || !BSynchro_->isEnabled()) return;
  mediator_->SetStateImages(true);
  // Disabled before running: columns saved before a failure must not be made
  // again in this dialog; shown again, it proposes the ones not stored.
  BSynchro_->setEnabled(false);
  executed_ = true;
  // After Execute, each selected column action of a selected group that is not Stored counts as
  // not made. Unchecked groups or columns are never tried and are not counted.
  model_->Execute();
  std::vector<std::string> notCreated;
  std::exception_ptr cause;
  for (int g = 0; g < model_->Actions()->Count(); ++g) {
    auto* groep = dynamic_cast<TUpdateGroepAction*>(model_->Actions()->Items(g));
    if (groep == nullptr || !groep->Selected()) continue;
    for (int t = 0; t < groep->Toetsen()->Count(); ++t) {
      auto* action = dynamic_cast<TAddToetsAction*>(groep->Toetsen()->Items(t));
      if (action == nullptr || !action->Selected() || action->Stored()) continue;
      // Every proposed column stands for at least one period.
      const TRapportPeriodeData* first = action->Periodes().front();
      // Named by the code of its first period plus that period's description.
      notCreated.push_back(PeriodeToetsCode(first->Code) + " (" + first->Omschrijving + ")");
      // The first unstored column supplies the failure shown. If it kept no exception, its
      // ExecuteError text is wrapped in one.
      if (!cause) cause = action->Failure();
      if (!cause) cause = std::make_exception_ptr(Exception(action->ExecuteError()));
    }
  }
  // Success is told only for columns the server has stored; closing answers
  // success only then, so the caller does not take the rest for made.
  created_ = notCreated.empty();
  if (created_) {
    ShowMessage("De kolommen werden met succes toegevoegd.");
  } else {
    try {
      // The rethrow turns the kept exception_ptr back into a std::exception for the box. For
      // example, three unstored columns give "Er waren 3 fouten bij het toevoegen van de
      // kolommen.".
      std::rethrow_exception(cause);
    } catch (const std::exception& e) {
      ShowSaveFailure(
          Format("Er waren %d fouten bij het toevoegen van de kolommen.", static_cast<int>(notCreated.size())),
          notCreated, e);
    }
  }
  BClose_->setDefault(true);
}

bool SynchronizeToetsen(TGroep* groep, TVak* vak) {
  // The form lives on the stack, so it ends when this returns.
  TSynchronizeToetsenForm form(DialogParent());
  form.SetGroep(groep);
  form.SetVak(vak);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
