/*
 * Builds and runs the configuration dialog. The constructor makes five tabs and hides the
 * gradebook tabs when no gradebook is open. It binds the colour buttons, pupil order and row
 * height to the configuration through a model mediator, the evaluation-type and absence-code grids
 * through grid mediators, and the program settings through a display wrapper of the environment.
 * SetConfiguratie attaches the configuration and then records in kept_ and stored_ how every
 * setting stood. OK saves a valid configuration; Escape compares against those records and, if the
 * teacher agrees, puts everything back, and the destructor writes the environment's configuration.
 */
#include "ui/main/frmconfiguratie.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/format.h"
#include "core/config.h"
#include "core/mdldisplay_admin.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "local/localrows.h"
#include "ui/binding/listmediators.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/actions.h"
#include "ui/common/colorbutton.h"
#include "ui/common/colors.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/readfailure.h"
#include "ui/common/savefailure.h"
#include "ui/main/frmeditparameter.h"

namespace notilo {

namespace {

// Tab indexes in the order the constructor adds the pages; setTabVisible and setCurrentIndex
// depend on this order matching.
enum TPage { pgKleuren, pgTypeBeoordeling, pgAfwezigheid, pgSymbolen, pgEnvironment };

constexpr char sWijzigingenOngedaanCaption[] = "Wijzigingen ongedaan maken";
constexpr char sWijzigingenOngedaan[] =
    "De instellingen werden gewijzigd.\r\n"
    "Wilt u deze wijzigingen ongedaan maken?";

// Callers treat false as a failed save that has already been shown to the teacher, and stop there.
bool SaveOrTell(TBaseObject& object) {
  return SaveOrShowFailure(sInstellingenNietBewaard, [&] { object.Save(); });
}

// The hint serves as both the action's text and its tooltip; the action is owned by `owner`
// through Qt's parent chain.
QAction* NewAction(QWidget* owner, const char* name, const char* icon, const char* hint) {
  auto* action = new QAction(NotiloIcon(icon), hint, owner);
  action->setObjectName(name);
  action->setToolTip(hint);
  return action;
}

// The code column stands on the item's own colour; an item without one keeps
// the grid's normal background.
QVariant CodeKleurData(const TtiObject& object, int column, int role) {
  // Column 0 is the Code column set in createGridMediator, so only the code cell takes the item's
  // colour.
  if (column != 0 || role != Qt::BackgroundRole) return {};
  // The hook may be handed any object of the grid; one that is not a TCodeKleur simply gets no
  // colour.
  const auto* item = dynamic_cast<const TCodeKleur*>(&object);
  if (item == nullptr || item->HasNoKleur()) return {};
  return QBrush(fromTColor(item->Kleur()));
}

}  // namespace

TConfiguratieForm::TConfiguratieForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ConfiguratieForm");
  setWindowTitle("Configuratie");
  environment_ = GEnvironment();
  actions_ = new TActionList(this);

  QAction* btInsert = NewAction(this, "ABTInsert", "add", "Toevoegen van een nieuw type beoordeling");
  QAction* btEdit = NewAction(this, "ABTEdit", "edit", "Type beoordeling bewerken");
  QAction* btDelete = NewAction(this, "ABTDelete", "delete", "Verwijderen van een type beoordeling");
  QAction* acInsert = NewAction(this, "AACInsert", "add", "Nieuwe afwezigheidscode toevoegen");
  QAction* acEdit = NewAction(this, "AACEdit", "edit", "Afwezigheidscode veranderen");
  QAction* acDelete = NewAction(this, "AACDelete", "delete", "Afwezigheidscode verwijderen");
  QAction* syInsert = NewAction(this, "ASYInsert", "add", "Nieuw symbool toevoegen");
  QAction* syEdit = NewAction(this, "ASYEdit", "edit", "Symbool bewerken");
  QAction* syDelete = NewAction(this, "ASYDelete", "delete", "Symbool verwijderen");
  // Builds the enable test for edit and delete: true only while the grid's mediator exists and has
  // a selected row. It captures a reference to the member unique_ptr, not its value, so it sees
  // the mediator made later in the constructor, or none without a gradebook.
  auto selected = [](const std::unique_ptr<TtiStringGridMediatorView>& mediator) {
    return [&mediator] { return mediator && mediator->SelectedObject() != nullptr; };
  };
  // Insert actions have no enable test and stay enabled; their handlers return early without a
  // configuration or mediator.
  actions_->Add(btInsert, {}, [this] { ABTInsertExecute(); });
  actions_->Add(btEdit, selected(medBeoordelingen_), [this] { ABTEditExecute(); });
  actions_->Add(btDelete, selected(medBeoordelingen_), [this] { ABTDeleteExecute(); });
  actions_->Add(acInsert, {}, [this] { AACInsertExecute(); });
  actions_->Add(acEdit, selected(medAfwezigheden_), [this] { AACEditExecute(); });
  actions_->Add(acDelete, selected(medAfwezigheden_), [this] { AACDeleteExecute(); });
  actions_->Add(syInsert, {}, {});
  actions_->Add(syEdit, {}, {});
  actions_->Add(syDelete, {}, {});

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl");
  // Every tab in sight: the dialog is as wide as its tabs, never scrolling them.
  pages_->setUsesScrollButtons(false);
  pages_->addTab(createKleurenPage(), "Visuele opmaak");
  pages_->addTab(createListPage("PTypeBeoordeling", beoordelingen_, "GBeoordelingen", btInsert, btEdit, btDelete),
                 "Soorten beoordelingen");
  pages_->addTab(createListPage("PAfwezigheid", afwezigheden_, "GAfwezigheden", acInsert, acEdit, acDelete),
                 "Afwezigheidscodes");
  {
    auto* page = new QWidget(pages_);
    page->setObjectName("PSymbolen");
    auto* toolBar = new QToolBar(page);
    toolBar->addAction(syInsert);
    toolBar->addAction(syEdit);
    toolBar->addAction(syDelete);
    symbolen_ = new QTableWidget(page);
    symbolen_->setObjectName("GSymbolen");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(toolBar);
    layout->addWidget(symbolen_, 1);
    pages_->addTab(page, "Symbolen");
  }
  pages_->addTab(createEnvironmentPage(), "Programma instellingen");

  close_ = new QPushButton(NotiloIcon("ok"), "&OK", this);
  close_->setObjectName("BClose");
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, [this] { Guard([this] { BCloseClick(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  // FormCreate: pages for the open gradebook, then the bindings.
  const bool gradebook = HasGDatabank();
  // Without a gradebook only the program settings tab is shown and made current; the symbols tab
  // is hidden in every case.
  pages_->setTabVisible(pgKleuren, gradebook);
  pages_->setTabVisible(pgTypeBeoordeling, gradebook);
  pages_->setTabVisible(pgAfwezigheid, gradebook);
  pages_->setTabVisible(pgSymbolen, false);
  pages_->setCurrentIndex(gradebook ? pgKleuren : pgEnvironment);
  if (gradebook) {
    // The gradebook mediators exist only with a gradebook; every later use checks them for null
    // first.
    medConfiguratie_ = std::make_unique<TtiModelMediator>();
    medConfiguratie_->AddProperty("KleurNietInGroep", nietInGroep_);
    medConfiguratie_->AddProperty("KleurTekort", puntTekort_);
    medConfiguratie_->AddProperty("KleurTrimester1", puntTrim1_);
    medConfiguratie_->AddProperty("KleurRapportPunt", puntRapport_);
    medConfiguratie_->AddProperty("KleurVergrendeld", puntVergrendeld_);
    medConfiguratie_->AddProperty("KleurTochIngegeven", puntTochIngegeven_);
    medConfiguratie_->AddProperty("KleurDoorgestuurd", puntDoorgestuurd_);
    medConfiguratie_->AddProperty("LeerlingSort", sortering_);
    medConfiguratie_->AddProperty("RowHeight", rijhoogte_);
    createGridMediator(medBeoordelingen_, beoordelingen_, btEdit);
    createGridMediator(medAfwezigheden_, afwezigheden_, acEdit);
  }
  if (environment_ != nullptr) {
    displayEnvironment_ = std::make_unique<TDisplayEnvironment>(environment_);
    medEnvironment_ = std::make_unique<TtiModelMediator>();
    // Each property name is also kept in environmentProperties_, which KeepOriginals reads to
    // record the values to restore.
    const std::pair<const char*, QWidget*> bindings[] = {
        {"SyncWebSite", syncWebsite_},        {"SyncUser", syncUsername_},
        {"SyncPassword", syncPassword_},      {"SaveSyncPassword", saveSyncPassword_},
        {"CheckUpdates", checkUpdates_},      {"ShowNotSentOnChange", showNotSentOnChange_},
        {"ShowCalcToetsAantal", showCalcToetsAantal_}, {"OpenPuntenDefault", openPuntenDefault_}};
    for (const auto& [name, control] : bindings) {
      medEnvironment_->AddProperty(name, control);
      environmentProperties_.push_back(name);
    }
    // Bound at once, without waiting for SetConfiguratie, so edits reach the environment while
    // they are typed.
    medEnvironment_->SetSubject(displayEnvironment_.get());
    medEnvironment_->SetActive(true);
  }
  // Records the starting state now, so the environment is covered even when SetConfiguratie is
  // never called; SetConfiguratie records it again together with the configuration.
  KeepOriginals();
  SetupForm(this);
}

TConfiguratieForm::~TConfiguratieForm() {
  // The gradebook mediators go first; the environment's configuration is written before its own
  // mediator and display wrapper are freed.
  medBeoordelingen_.reset();
  medAfwezigheden_.reset();
  medConfiguratie_.reset();
  Guard([this] {
    if (environment_ != nullptr) environment_->SaveConfig();
  });
  medEnvironment_.reset();
  displayEnvironment_.reset();
}

QWidget* TConfiguratieForm::createKleurenPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName("PKleuren");

  auto* kleuren = new QGroupBox("Kleuren", page);
  kleuren->setObjectName("GBKleuren");
  auto* kleurenLayout = new QFormLayout(kleuren);
  // Each colour button goes into the Kleuren box with a label tied to it; the reference parameter
  // stores it in the matching member for the binding in the constructor.
  auto colorButton = [&](TColorButton*& button, const char* name, const char* caption) {
    button = new TColorButton(kleuren);
    button->setObjectName(name);
    button->setMinimumWidth(75);
    kleurenLayout->addRow(FormLabel(caption, button, kleuren), button);
  };
  colorButton(nietInGroep_, "CBNietInGroep", "Leerling niet in groep op datum");
  colorButton(puntTekort_, "CBPuntTekort", "Punt is een tekort");
  colorButton(puntTrim1_, "CBPuntTrim1", "Berekend punt");
  colorButton(puntRapport_, "CBPuntRapport", "Punt voor op rapport");
  colorButton(puntVergrendeld_, "CBPuntVergrendeld", "Punt is vergrendeld");
  colorButton(puntTochIngegeven_, "CBPuntTochIngegeven", "Berekend punt is aangepast");
  colorButton(puntDoorgestuurd_, "CBPuntDoorgestuurd", "Punt voor op rapport doorgestuurd naar Brelko");

  auto* andere = new QGroupBox("Andere", page);
  andere->setObjectName("GBAndere");
  auto* andereLayout = new QFormLayout(andere);
  sortering_ = new QComboBox(andere);
  sortering_->setObjectName("CBSortering");
  sortering_->addItems({"Naam", "Klasnummer"});
  andereLayout->addRow(FormLabel("Sortering leerlingen", sortering_, andere), sortering_);
  rijhoogte_ = new QSpinBox(andere);
  rijhoogte_->setObjectName("ERijhoogte");
  rijhoogte_->setRange(12, 64);
  andereLayout->addRow(FormLabel("Rij hoogte", rijhoogte_, andere), rijhoogte_);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(kleuren);
  layout->addWidget(andere);
  layout->addStretch();
  return page;
}

QWidget* TConfiguratieForm::createListPage(const char* name, QTableView*& grid, const char* gridName,
                                           QAction* insert, QAction* edit, QAction* remove) {
  auto* page = new QWidget(pages_);
  page->setObjectName(name);
  auto* toolBar = new QToolBar(page);
  toolBar->addAction(insert);
  toolBar->addAction(edit);
  toolBar->addAction(remove);
  // Stored through the reference, so beoordelingen_ or afwezigheden_ is set before
  // createGridMediator binds it.
  grid = new QTableView(page);
  grid->setObjectName(gridName);
  // Whole rows, one at a time: the mediator's SelectedObject and the edit and delete actions work
  // on a single item.
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(toolBar);
  layout->addWidget(grid, 1);
  return page;
}

QWidget* TConfiguratieForm::createEnvironmentPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName("PEnvironment");
  auto* form = new QFormLayout;
  auto edit = [&](QLineEdit*& control, const char* name, const char* caption) {
    control = new QLineEdit(page);
    control->setObjectName(name);
    form->addRow(FormLabel(caption, control, page), control);
  };
  edit(syncWebsite_, "ESyncWebsite", "&Website");
  edit(syncUsername_, "ESyncUsername", "&Gebruikersnaam");
  edit(syncPassword_, "ESyncPassword", "W&achtwoord");
  syncPassword_->setEchoMode(QLineEdit::Password);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  auto check = [&](QCheckBox*& control, const char* name, const char* caption) {
    control = new QCheckBox(caption, page);
    control->setObjectName(name);
    layout->addWidget(control);
  };
  check(saveSyncPassword_, "CBSaveSyncPassword", "Wachtwoord onthouden");
  check(checkUpdates_, "CBCheckUpdates", "Automatisch controleren op nieuwe versie");
  check(showNotSentOnChange_, "CBShowNotSentOnChange", "Waarschuwen bij niet doorgestuurde punten");
  check(showCalcToetsAantal_, "CBShowCalcToetsAantal", "Toestaan aantal toetsen mee door te sturen");
  check(openPuntenDefault_, "CBOpenPuntenDefault", "Dadelijk toetsen tonen bij openen notilo");
  layout->addStretch();
  return page;
}

void TConfiguratieForm::createGridMediator(std::unique_ptr<TtiStringGridMediatorView>& mediator, QTableView* grid,
                                           QAction* edit) {
  mediator = std::make_unique<TtiStringGridMediatorView>();
  mediator->SetView(grid);
  mediator->SetColumns({{"Code", "Code", ScaleX(60)}, {"Omschrijving", "Omschrijving", ScaleX(150)}});
  // Items marked deleted stay in the list but are not shown; deleteItem relies on this for an item
  // not yet deleted in the store.
  mediator->SetHideDeleted(true);
  mediator->Model()->SetDataHook(CodeKleurData);
  // A double click triggers edit only when the action list allows it, that is while a row is
  // selected.
  connect(grid, &QAbstractItemView::doubleClicked, this, [this, edit] {
    Guard([&] {
      if (actions_->Allowed(edit)) edit->trigger();
    });
  });
}

void TConfiguratieForm::SetConfiguratie(TConfiguratie* configuratie) {
  // Setting the same configuration again does nothing, so the starting state is not recorded a
  // second time.
  if (configuratie == configuratie_) return;
  configuratie_ = configuratie;
  // The symbols grid's row height follows the configuration; with no configuration it keeps its
  // current size.
  if (configuratie_ != nullptr) symbolen_->verticalHeader()->setDefaultSectionSize(configuratie_->RowHeight());
  if (medConfiguratie_) {
    medConfiguratie_->SetSubject(configuratie_);
    medConfiguratie_->SetActive(true);
  }
  if (medBeoordelingen_) {
    // A null configuration unbinds both grids.
    medBeoordelingen_->SetSubject(configuratie_ != nullptr ? configuratie_->TypeBeoordelingen() : nullptr);
    medBeoordelingen_->SetActive(true);
  }
  if (medAfwezigheden_) {
    medAfwezigheden_->SetSubject(configuratie_ != nullptr ? configuratie_->AfwezigCodes() : nullptr);
    medAfwezigheden_->SetActive(true);
  }
  // Recorded after binding, since the colour items only exist once the bindings have first read
  // them.
  KeepOriginals();
  // The grids now have subjects and perhaps selections, so the actions' enabled state is brought
  // up to date.
  RequestActionUpdate();
}

void TConfiguratieForm::KeepOriginals() {
  // Cleared first, so a second call replaces the records instead of adding to them.
  kept_.clear();
  stored_.clear();
  if (configuratie_ != nullptr) {
    // The colours live in items of their own, made when first read by the bindings.
    kept_.push_back({configuratie_, configuratie_->CreateMemento()});
    stored_.push_back(std::make_unique<TStoredCopy>(*configuratie_));
    for (TtiObject* kleur : configuratie_->Colors()->Raw()) {
      kept_.push_back({kleur, kleur->CreateMemento()});
      stored_.push_back(std::make_unique<TStoredCopy>(*kleur));
    }
  }
  // The environment's record is built by hand: its object state plus the current value of each
  // bound property named in environmentProperties_.
  if (displayEnvironment_) {
    auto memento = std::make_unique<TtiMemento>();
    memento->State = displayEnvironment_->ObjectState();
    const TtiPropertyTable& props = displayEnvironment_->Properties();
    for (const std::string& name : environmentProperties_)
      memento->Values.emplace_back(name, props.Find(name)->Get(*displayEnvironment_));
    kept_.push_back({displayEnvironment_.get(), std::move(memento)});
  }
}

bool TConfiguratieForm::HasChanges() const {
  // Compares every recorded value with the current one, property by property; a name the object no
  // longer knows is skipped. Example: a row height recorded as 20 and now 24 returns true at once.
  for (const TKept& kept : kept_) {
    const TtiPropertyTable& props = kept.object->Properties();
    for (const auto& [name, value] : kept.memento->Values)
      if (const TtiProperty* p = props.Find(name); p != nullptr && !(p->Get(*kept.object) == value)) return true;
  }
  return false;
}

void TConfiguratieForm::DiscardChanges() {
  // The program settings are no object of the store: their values go back.
  for (const TKept& kept : kept_)
    if (kept.object == displayEnvironment_.get()) kept.object->RestoreMemento(*kept.memento);
  // The gradebook's settings go back by what the store said of their saves;
  // a save that may have reached the server all the same is undone there at once.
  bool toSend = false;
  // Every copy is restored even after one has answered rsToSend: the Restore call stands before
  // ||, so it is never skipped once toSend is true.
  for (const std::unique_ptr<TStoredCopy>& copy : stored_) toSend = copy->Restore() == TStoredCopy::rsToSend || toSend;
  // One save of the configuration then sends the restored state; without a configuration nothing
  // is sent.
  if (toSend && configuratie_ != nullptr)
    SaveOrShowFailure(sInstellingenNietHersteld, [this] { configuratie_->Save(); });
}

void TConfiguratieForm::reject() {
  // The dialog closes unless there were changes and the teacher declined to undo them; with no
  // changes it closes without asking.
  bool keep = false;
  Guard([&] {
    // No is the default answer, so pressing Enter keeps the changes and leaves the dialog open.
    keep = HasChanges() &&
           MessageDlg(sWijzigingenOngedaanCaption, sWijzigingenOngedaan, mtConfirmation, {ButtonYes(), ButtonNo()},
                      mrNo) != mrYes;
    if (!keep) DiscardChanges();
  });
  if (!keep) QDialog::reject();
}

void TConfiguratieForm::insertItem(TCodeKleurList* list, TCodeKleur* item, TtiStringGridMediatorView* mediator) {
  // A cancelled edit takes the fresh item back out of the list, so nothing unsaved remains; an
  // accepted one is selected and saved.
  if (!EditParameter(item)) {
    list->Remove(item);
    return;
  }
  mediator->SetSelectedObject(item);
  SaveOrTell(*item);
}

void TConfiguratieForm::editItem(TtiStringGridMediatorView* mediator) {
  // The cast gives null when nothing is selected, and then nothing happens.
  auto* item = dynamic_cast<TCodeKleur*>(mediator->SelectedObject());
  if (item != nullptr && EditParameter(item)) SaveOrTell(*item);
}

void TConfiguratieForm::deleteItem(TtiStringGridMediatorView* mediator) {
  auto* item = dynamic_cast<TCodeKleur*>(mediator->SelectedObject());
  if (item == nullptr) return;
  TtiObjectList* list = mediator->List();
  // Marking it deleted first reads whether the gradebook still uses it. The
  // model's refusal of an item in use goes on as every refusal does; a read
  // that failed is told in Dutch, and the item stays as it was.
  try {
    item->SetObjectState(posDelete);
  } catch (const ENotilo&) {
    throw;
  } catch (const std::exception& e) {
    // The message and its detail line depend on the item's kind: an evaluation type, or otherwise
    // an absence code.
    const bool type = dynamic_cast<TTypeBeoordeling*>(item) != nullptr;
    const char* code = item->Code().c_str();
    ShowReadFailure(
        type ? Format("Het type beoordeling \"%s\" werd niet verwijderd: er kon niet nagegaan worden of het nog "
                      "gebruikt wordt.",
                      code)
             : Format("De afwezigheidscode \"%s\" werd niet verwijderd: er kon niet nagegaan worden of ze nog "
                      "gebruikt wordt.",
                      code),
        {Format(type ? "Kolommen en punten met type beoordeling %s" : "Punten met afwezigheidscode %s", code)}, e);
    return;
  }
  // Not deleted in the store: the item stays, hidden, for the next save. A
  // local delete counts only once its action is committed.
  if (!SaveOrTell(*item) || !CommitOrShowFailure([] { CommitLocalAction(); })) return;
  // Removed from the list only when the store reports it deleted; otherwise the grid's
  // hide-deleted setting keeps it out of sight.
  if (list != nullptr && item->ObjectState() == posDeleted) list->Remove(item);
}

void TConfiguratieForm::ABTInsertExecute() {
  // Does nothing without a configuration or grid, as when no gradebook is open.
  if (configuratie_ == nullptr || !medBeoordelingen_) return;
  TTypeBeoordelingList* list = configuratie_->TypeBeoordelingen();
  // The new item is already in the list when the editor opens; insertItem removes it again on
  // cancel.
  insertItem(list, list->AddTypeBeoordeling(true), medBeoordelingen_.get());
}

void TConfiguratieForm::ABTEditExecute() {
  if (medBeoordelingen_) editItem(medBeoordelingen_.get());
}

void TConfiguratieForm::ABTDeleteExecute() {
  if (medBeoordelingen_) deleteItem(medBeoordelingen_.get());
}

void TConfiguratieForm::AACInsertExecute() {
  if (configuratie_ == nullptr || !medAfwezigheden_) return;
  TAfwezigCodeList* list = configuratie_->AfwezigCodes();
  insertItem(list, list->AddAfwezigCode(true), medAfwezigheden_.get());
}

void TConfiguratieForm::AACEditExecute() {
  if (medAfwezigheden_) editItem(medAfwezigheden_.get());
}

void TConfiguratieForm::AACDeleteExecute() {
  if (medAfwezigheden_) deleteItem(medAfwezigheden_.get());
}

void TConfiguratieForm::BCloseClick() {
  // Without a gradebook nothing was saved, so the result is Cancel; the
  // program settings took effect as typed and are written when the dialog goes.
  if (configuratie_ == nullptr) {
    QDialog::reject();
    return;
  }
  TtiObjectErrors errors;
  // Validated before saving: a failed save is reported and leaves the dialog open, a successful
  // one closes it with OK.
  if (configuratie_->IsValid(errors)) {
    if (SaveOrTell(*configuratie_)) accept();
    return;
  }
  // Each error on its own line under the heading; the dialog stays open so the values can be
  // corrected.
  ShowMessage(Format("Kan de configuratie niet bewaren:\r\n%s", ErrorLines(errors).c_str()));
}

bool ShowConfiguratie(TConfiguratie* configuratie) {
  // The form lives on the stack for the modal run, so its destructor, and with it the writing of
  // the environment's configuration, runs as this function returns.
  TConfiguratieForm form(DialogParent());
  form.SetConfiguratie(configuratie);
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
