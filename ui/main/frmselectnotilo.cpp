/*
 * Reads the gradebooks into available_, from the server or from the configuration. ApplyFilter
 * then fills shown_ with those of the current school year, or all of them, and a list-box mediator
 * shows that list. exec reads before showing anything: a single candidate ends the dialog as
 * accepted, and a read failure ends it as rejected. OK checks a new name against emptiness, the
 * configuration, the read list and the names deleted during this dialog. Delete removes a
 * gradebook on the server and from both lists. FillLocalNotiloList builds the local list with
 * configuration positions as IDs.
 */
#include "ui/main/frmselectnotilo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/notilodatabank.h"
#include "server/commwebsite.h"
#include "server/restvisitor.h"
#include "ui/binding/listmediators.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"
#include "ui/common/readfailure.h"
#include "ui/main/frmweblogin.h"

namespace notilo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Gradebook names are compared without regard to case, accented letters included.
bool SameName(const std::string& a, const std::string& b) { return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0; }

TEnvironment& Config() {
  TEnvironment* config = GEnvironment();
  // Every handler that needs the configuration throws ENotilo when there is none.
  if (config == nullptr) throw ENotilo("No configuration to select a gradebook from.");
  return *config;
}

}  // namespace

TSelectNotiloForm::TSelectNotiloForm(QWidget* parent)
    : QDialog(parent),
      available_(std::make_unique<TAvailableNotiloList>()),
      shown_(std::make_unique<TAvailableNotiloList>(nullptr, false)) {
  setObjectName("SelectNotiloForm");
  setWindowTitle("Selecteer notilo");

  RBExisting_ = new QRadioButton("Open een notilo&je:", this);
  RBExisting_->setObjectName("RBExisting");
  RBExisting_->setChecked(true);
  LBNotiloen_ = new QListView(this);
  LBNotiloen_->setObjectName("LBNotiloen");
  LBNotiloen_->setSelectionMode(QAbstractItemView::SingleSelection);
  BDelete_ = new QPushButton("&Verwijderen", this);
  BDelete_->setObjectName("BDelete");
  // With autoDefault off, the button does not become the default when it has focus, so Enter does
  // not start a delete.
  BDelete_->setAutoDefault(false);
  RbNew_ = new QRadioButton("Maak een &nieuw notiloje:", this);
  RbNew_->setObjectName("RbNew");
  ENaam_ = new QLineEdit(this);
  ENaam_->setObjectName("ENaam");
  CBToonAlleNotilojes_ = new QCheckBox("Alle schooljaren tonen", this);
  CBToonAlleNotilojes_->setObjectName("CBToonAlleNotilojes");

  auto* list = new QHBoxLayout;
  list->addWidget(LBNotiloen_, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(BDelete_);
  side->addStretch(1);
  list->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RBExisting_);
  layout->addLayout(list, 1);
  layout->addWidget(RbNew_);
  layout->addWidget(ENaam_);
  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { BOKClick(); }, {.Icons = false});
  BOK_ = buttons.OK;
  BCancel_ = buttons.Cancel;
  // The show-all box sits in the button row, before OK and Cancel.
  buttons.Row->insertWidget(0, CBToonAlleNotilojes_);

  // Working locally the list holds positions in the configuration, which
  // must never reach the server as a gradebook ID.
  BDelete_->setEnabled(Config().IsRemote());

  connect(RBExisting_, &QRadioButton::toggled, this, [this] { Guard([this] { UpdateEnabling(); }); });
  connect(RbNew_, &QRadioButton::toggled, this, [this] { Guard([this] { UpdateEnabling(); }); });
  // clicked, unlike toggled, is not emitted by setChecked, so SetShowAllSchoolYears does not
  // refilter; FormShow's ApplyFilter picks the preset up.
  connect(CBToonAlleNotilojes_, &QCheckBox::clicked, this, [this] { Guard([this] { ApplyFilter(); }); });
  connect(LBNotiloen_, &QListView::doubleClicked, this, [this] { Guard([this] { BOKClick(); }); });
  connect(BDelete_, &QPushButton::clicked, this, [this] { Guard([this] { BDeleteClick(); }); });

  UpdateEnabling();
  SetupForm(this);
}

TSelectNotiloForm::~TSelectNotiloForm() {
  // The mediator has shown_ as its subject, so it is released first.
  listMediator_.reset();
  // The shown list refers to the items of the available list: it goes first.
  shown_.reset();
}

void TSelectNotiloForm::SetShowAllSchoolYears(bool value) { CBToonAlleNotilojes_->setChecked(value); }

// Only 0 or 2 is ever returned.
int TSelectNotiloForm::GetChoice() const { return RbNew_->isChecked() ? 0 : 2; }

std::string TSelectNotiloForm::GetNewName() const { return Trim(ENaam_->text().toStdString()); }

TAvailableNotilo* TSelectNotiloForm::GetSelectedNotilo() const {
  const QItemSelectionModel* selection = LBNotiloen_->selectionModel();
  if (!listMediator_ || selection == nullptr) return nullptr;
  const QModelIndexList rows = selection->selectedIndexes();
  // The first selected row is mapped back to its object through the mediator's model.
  return rows.isEmpty() ? nullptr : static_cast<TAvailableNotilo*>(listMediator_->Model()->ObjectAt(rows.first().row()));
}

void TSelectNotiloForm::SelectNotilo(TAvailableNotilo* notilo) {
  if (listMediator_) listMediator_->SetSelectedObject(notilo);
}

int TSelectNotiloForm::exec() {
  // Both are reset so a second exec starts fresh; a failed read leaves the result rejected.
  closeAtOnce_ = false;
  setResult(QDialog::Rejected);
  // A list that could not be read is told here in Dutch, the server's reply
  // behind the details, and the dialog ends as cancelled: nothing is opened.
  const bool read = ReadOrShowFailure(sNotilosNietGelezen, {sNotilosNietGelezenItem}, [this] { FormShow(); });
  if (!read) return QDialog::Rejected;
  // FormShow found exactly one gradebook and selected it; the caller reads it through
  // GetSelectedNotilo.
  if (closeAtOnce_) {
    setResult(QDialog::Accepted);
    return QDialog::Accepted;
  }
  return QDialog::exec();
}

void TSelectNotiloForm::FormShow() {
  TEnvironment& config = Config();
  // shown_ refers to available_'s items, so it is emptied first.
  shown_->Clear();
  available_->Clear();
  available_->SetObjectState(posEmpty);
  try {
    if (config.IsRemote())
      available_->Read();
    else
      FillLocalNotiloList(config, *available_);
  } catch (...) {
    // The result is marked rejected, and the error goes on to ReadOrShowFailure to be shown.
    setResult(QDialog::Rejected);
    throw;
  }
  ApplyFilter();
  // With nothing to open, only a new name makes sense, so the edit gets the focus.
  if (shown_->Count() == 0) {
    RbNew_->setChecked(true);
    ENaam_->setFocus();
  } else if (shown_->Count() == 1) {
    SelectNotilo(shown_->GetItems(0));
    RBExisting_->setChecked(true);
    closeAtOnce_ = true;
  } else {
    // With the list enabled and nothing selected, this preselects the first gradebook.
    UpdateEnabling();
    RBExisting_->setChecked(true);
  }
}

void TSelectNotiloForm::ApplyFilter() {
  const bool all = CBToonAlleNotilojes_->isChecked();
  const int schooljaar = TEnvironment::CurrentSchooljaar();
  // The selection is remembered before the list is rebuilt and restored only if that gradebook
  // still passes the filter.
  TAvailableNotilo* selected = GetSelectedNotilo();
  {
    TtiUpdateScope scope(*shown_);
    shown_->Clear();
    for (int i = 0; i < available_->Count(); ++i) {
      TAvailableNotilo* item = available_->GetItems(i);
      // An item whose Schooljaar differs from CurrentSchooljaar is left out unless all years are
      // shown.
      if (all || item->Schooljaar() == schooljaar) shown_->TtiObjectList::Add(static_cast<TtiObject*>(item));
    }
  }
  UpdateListBox();
  if (selected != nullptr && shown_->IndexOf(selected) >= 0) SelectNotilo(selected);
}

void TSelectNotiloForm::UpdateListBox() {
  if (!listMediator_) {
    // Made on the first fill and bound to shown_ for good; later fills only change shown_.
    listMediator_ = std::make_unique<TtiListBoxMediatorView>();
    listMediator_->SetView(LBNotiloen_);
    listMediator_->SetSubject(shown_.get());
    listMediator_->SetActive(true);
  }
  // With nothing shown, "existing" cannot be chosen.
  RBExisting_->setEnabled(shown_->Count() > 0);
  LBNotiloen_->setEnabled(RBExisting_->isEnabled() && RBExisting_->isChecked());
}

void TSelectNotiloForm::UpdateEnabling() {
  ENaam_->setEnabled(RbNew_->isChecked());
  LBNotiloen_->setEnabled(RBExisting_->isChecked());
  // Selecting the first item means OK works without a click in the list.
  if (LBNotiloen_->isEnabled() && GetSelectedNotilo() == nullptr && shown_->Count() > 0)
    SelectNotilo(shown_->GetItems(0));
}

bool TSelectNotiloForm::IsDeletedName(const std::string& name) const {
  for (const std::string& deleted : deletedNames_)
    if (SameName(deleted, name)) return true;
  return false;
}

void TSelectNotiloForm::BOKClick() {
  std::string message;
  if (RbNew_->isChecked()) {
    const std::string name = GetNewName();
    bool onServer = false;
    // Compared with every item read, not only the shown ones, so a name from another school year
    // also counts.
    for (int i = 0; i < available_->Count() && !onServer; ++i)
      onServer = SameName(available_->GetItems(i)->Description(), name);
    if (name.empty())
      message = serrentername;
    else if (Config().Databanken().FindDatabank(name, TEnvironment::CurrentSchooljaar()) != nullptr || onServer)
      message = sduplicatename;
    else if (IsDeletedName(name))
      message = sduplicatedeleted;
  } else if (RBExisting_->isChecked()) {
    if (GetSelectedNotilo() == nullptr) message = serrselectnotilo;
  }
  if (!message.empty()) {
    ShowMessage(message);
    return;
  }
  accept();
}

void TSelectNotiloForm::BDeleteClick() {
  // Locally the IDs are configuration positions and must not reach the server.
  if (!Config().IsRemote()) return;
  TAvailableNotilo* notilo = GetSelectedNotilo();
  if (notilo == nullptr) {
    MessageDlg("Opmerking", "Kies eerst een notilo om te verwijderen", mtInformation, {ButtonOK()});
    return;
  }
  const std::string question = "Alle gegevens van notilo \"" + notilo->Description() +
                               "\" zullen verwijderd worden! Bent u zeker dat u deze notilo wilt verwijderen ?";
  if (MessageDlg("Waarschuwing", question, mtWarning, {ButtonYes(), ButtonNo()}) != mrYes) return;

  TWebSiteComm comm;
  // No logon means nothing is deleted.
  if (!TryConnectToWebSite(comm, sgetnotiloenlist, false)) {
    ShowMessage(sgeenserverconnectie);
    return;
  }
  TWebSiteRESTConnection connection(comm);
  DeleteNotilo(connection, notilo->GetID());
  // The name is remembered so a new gradebook cannot take it while the dialog is open. It is
  // removed from shown_ before available_, whose item it is.
  deletedNames_.push_back(notilo->Description());
  shown_->Remove(notilo);
  available_->Remove(notilo);
  // Refills the list box after the removal.
  ApplyFilter();
}

int FillLocalNotiloList(TEnvironment& config, TAvailableNotiloList& list) {
  // A file the list does not name (a lost or older list) is offered all the same.
  AddUnlistedLocalFiles(config);
  const TDatabanken& databanken = config.Databanken();
  TtiUpdateScope scope(list);
  list.Clear();
  // i is the configuration position and becomes the ID. Entries 0 and 2 with files and 1 without
  // one give IDs "0" and "2".
  for (size_t i = 0; i < databanken.Count(); ++i) {
    const TDatabank& databank = *databanken.GetDatabank(i);
    // An entry without a file is a gradebook of the server's: none to open here.
    if (databank.Filename().empty()) continue;
    auto item = std::make_unique<TAvailableNotilo>();
    item->OID().SetAsString(std::to_string(i));
    item->SetOwnerID(0);
    // A blank name is shown as "*" followed by the school year.
    item->SetDescription(Trim(databank.Name()).empty() ? Format("*%d", databank.Schooljaar()) : databank.Name());
    item->SetSchooljaar(databank.Schooljaar());
    list.Add(std::move(item));
  }
  return static_cast<int>(list.Count());
}

}  // namespace notilo
