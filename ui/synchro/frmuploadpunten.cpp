/*
 * A dialog that sends the computed points of one calculated column to the report site, with a
 * comment for each pupil. UploadPunten reads the column's part sources, then runs the dialog. The
 * first show queues FormShow, which runs Prepare with loading_ set. Prepare logs on, counts the
 * tests the column depends on and fetches each class's report subject parts. It then chooses or
 * preselects a part per class, builds one point record per group member and sorts them into
 * display rows. The first tab picks a part per class; the second tab cannot be reached until every
 * class has one. BUploadClick confirms, then Send stores the new part sources and sends a copy of
 * the records, retrying on request. The column is then marked as sent.
 */
#include "ui/synchro/frmuploadpunten.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/idlist.h"
#include "core/mdldisplay_admin.h"
#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "server/commwebsite.h"
#include "server/mdlserverdata.h"
#include "server/mdlsynchro.h"
#include "server/ovixwebclient.h"
#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/readfailure.h"
#include "ui/common/savefailure.h"
#include "ui/print/dlgeditmemotext.h"
#include "ui/synchro/synchrofailure.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {

namespace {

// The same heading is used by FormShow's failure box and by UploadPunten's read failure.
constexpr const char* kNietVoorbereid = "De punten kunnen niet voorbereid worden om door te sturen.";

// Tab indices, in the order the pages are added below.
constexpr int kPageKlassen = 0;
constexpr int kPagePunten = 1;

// Only A to Z are lowered, as the pupils' sort key wants it.
std::string LowerAZ(std::string text) {
  // Bytes outside A–Z stay as they are, unlike a locale-aware lower. For example, "De Smet Jan"
  // gives "de smet jan".
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  // Compares byte by byte after tolower, so "abc" sorts before "ABD", and a prefix sorts before
  // the longer text.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// The failure of an upload in the teacher's words; the server's or the
// library's own text goes behind the details.
std::string SendFailureText(const std::exception& e) {
  // Only the first line of the library's message is kept: "text\r\nmore" gives "text". Without a
  // line break, find_first_of returns npos and the whole text stays.
  if (dynamic_cast<const ENotilo*>(&e) != nullptr) {
    const std::string message = e.what();
    return message.substr(0, message.find_first_of("\r\n"));
  }
  // A status of 500 gives "(fout 500)". A status of zero or less falls through to the uncertain
  // case.
  if (const auto* web = dynamic_cast<const EOvixWebClient*>(&e); web != nullptr && web->Status() > 0)
    return Format("De website weigerde de punten (fout %d).", web->Status());
  // A reply that was lost or refused without a status: the points may have arrived.
  return "De website bevestigde de punten niet: het is niet zeker of ze aangekomen zijn.";
}

}  // namespace

TUploadPuntenForm::TUploadPuntenForm(QWidget* parent) : QDialog(parent) {
  setObjectName("UploadPuntenForm");
  setWindowTitle("Punten overbrengen naar rapport");

  auto* layout = new QVBoxLayout(this);
  PCUploadPunten_ = new QTabWidget(this);
  PCUploadPunten_->setObjectName("PCUploadPunten");
  layout->addWidget(PCUploadPunten_, 1);

  TSSelectVakonderdelen_ = new QWidget(PCUploadPunten_);
  TSSelectVakonderdelen_->setObjectName("TSSelectVakonderdelen");
  PCUploadPunten_->addTab(TSSelectVakonderdelen_, "Rapport vakonderdelen");
  auto* klassenPage = new QVBoxLayout(TSSelectVakonderdelen_);
  LSelectVakonderdelen_ = new QLabel(TSSelectVakonderdelen_);
  LSelectVakonderdelen_->setObjectName("LSelectVakonderdelen");
  klassenPage->addWidget(LSelectVakonderdelen_);
  TVKlasVakken_ = new QTreeView(TSSelectVakonderdelen_);
  TVKlasVakken_->setObjectName("TVKlasVakken");
  TVKlasVakken_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TVKlasVakken_->setHeaderHidden(true);
  LSelectVakonderdelen_->setBuddy(TVKlasVakken_);
  klassenPage->addWidget(TVKlasVakken_, 1);

  TSPunten_ = new QWidget(PCUploadPunten_);
  TSPunten_->setObjectName("TSPunten");
  PCUploadPunten_->addTab(TSPunten_, "Punten en commentaren");
  auto* puntenPage = new QVBoxLayout(TSPunten_);
  LPunten_ = new QLabel(TSPunten_);
  LPunten_->setObjectName("LPunten");
  puntenPage->addWidget(LPunten_);
  SGPunten_ = new QTableView(TSPunten_);
  SGPunten_->setObjectName("SGPunten");
  LPunten_->setBuddy(SGPunten_);
  puntenPage->addWidget(SGPunten_, 1);
  // The %d stays literal until Prepare puts in the count of tests.
  CBCalcToetsaantal_ = new QCheckBox("Aantal toetsen/taken waarop punt gebaseerd is (%d), doorsturen.", TSPunten_);
  CBCalcToetsaantal_->setObjectName("CBCalcToetsaantal");
  puntenPage->addWidget(CBCalcToetsaantal_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BUpload_ = new QPushButton(NotiloIcon("export"), "&Punten overbrengen", this);
  BUpload_->setObjectName("BUpload");
  BUpload_->setDefault(true);
  BClose_ = new QPushButton(NotiloIcon("close"), "&Sluiten", this);
  BClose_->setObjectName("BClose");
  BClose_->setAutoDefault(false);
  buttons->addWidget(BUpload_);
  buttons->addWidget(BClose_);
  layout->addLayout(buttons);

  connect(BUpload_, &QPushButton::clicked, this, [this] { Guard([this] { BUploadClick(); }); });
  connect(BClose_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });
  connect(PCUploadPunten_, &QTabWidget::currentChanged, this,
          [this](int index) { Guard([this, index] { PageChanged(index); }); });
  connect(TVKlasVakken_, &QTreeView::doubleClicked, this, [this] { Guard([this] { TVKlasVakkenDblClick(); }); });
  // A single click chooses as well, so a class's part is picked with one click.
  connect(TVKlasVakken_, &QTreeView::clicked, this, [this] { Guard([this] { TVKlasVakkenDblClick(); }); });
  // The filter turns Enter and Space on the tree into choosing and toggling.
  TVKlasVakken_->installEventFilter(this);

  setTabOrder(TVKlasVakken_, SGPunten_);
  setTabOrder(SGPunten_, CBCalcToetsaantal_);
  setTabOrder(CBCalcToetsaantal_, BUpload_);
  setTabOrder(BUpload_, BClose_);
  resize(720, 480);
  SetupForm(this);

  comm_ = std::make_unique<TWebSiteComm>();
  punten_ = std::make_unique<TPuntDataList>();
  rows_ = std::make_unique<TBaseObjectList>(nullptr, true);
  // Nothing can be sent before the records are built.
  BUpload_->setEnabled(false);
}

TUploadPuntenForm::~TUploadPuntenForm() {
  // The mediators view klassen_ and rows_, so they are released before those members are
  // destroyed.
  puntenMediator_.reset();
  klasVakkenMediator_.reset();
}

void TUploadPuntenForm::SetToets(TBerekenToets* toets) {
  toets_ = toets;
  // The part sources are read only when the list is empty. UploadPunten calls this inside
  // ReadOrShowFailure so that a read failure is reported there.
  if (toets_ != nullptr && toets_->VakOnderdeelBronnen()->Count() == 0) toets_->VakOnderdeelBronnen()->Read();
}

void TUploadPuntenForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the show: the dialog's own loop must be running when FormShow closes it.
  QPointer<TUploadPuntenForm> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) Guard([&] { self->FormShow(); });
  });
}

void TUploadPuntenForm::FormShow() {
  // Without a column nothing is prepared, and the upload button stays disabled from the
  // constructor.
  if (shown_ || toets_ == nullptr) return;
  shown_ = true;
  // The box shows only when the environment asks for it; Prepare may hide it again when no test
  // counts.
  CBCalcToetsaantal_->setVisible(GEnvironment() != nullptr && GEnvironment()->ShowCalcToetsAantal());
  bool prepared = false;
  {
    // While loading_ is set, the tab changes Prepare makes pass the check in
    // PCUploadPuntenChanging. TLoaded clears the flag even when Prepare throws.
    loading_ = true;
    struct TLoaded {
      bool& flag;
      ~TLoaded() { flag = false; }
    } loaded{loading_};
    try {
      prepared = Prepare();
    } catch (const std::exception& e) {
      // Half-read classes or records must never be sent: the dialog goes.
      reject();
      ShowSynchroFailure(kNietVoorbereid, {NotSent()}, e);
    }
  }
  // After a throw, prepared is still false, so the button stays disabled and the dialog is
  // rejected.
  prepared_ = prepared;
  BUpload_->setEnabled(prepared_);
  if (!prepared) reject();
}

bool TUploadPuntenForm::Prepare() {
  // This is checked before the logon, so no connection is made for a column without a period.
  if (!toets_->HasRapportPeriode()) {
    ShowMessage("Geen rapport periode beschikbaar. Kan geen punten overbrengen");
    return false;
  }
  // Nothing is read without a logon: a failed one is told and ends the dialog.
  if (!ConnectOrShowFailure(*comm_, {NotSent()})) return false;
  TGroep* groep = toets_->Groep();
  if (GEnvironment() != nullptr && GEnvironment()->ShowCalcToetsAantal()) {
    toetsAantal_ = 0;
    for (int i = 0; i < groep->Toetsen()->Count(); ++i) {
      TBaseToets* toets = groep->Toetsen()->GetItems(i);
      // Only tests that are not calculated columns count. A column built from three tests and one
      // other calculated column gives 3.
      if (dynamic_cast<TBerekenToets*>(toets) == nullptr && toets_->DependsOn(toets)) ++toetsAantal_;
    }
    if (toetsAantal_ > 0)
      CBCalcToetsaantal_->setText(QString::fromStdString(
          Format("Aantal toetsen/taken waarop punt gebaseerd is (%d), doorsturen.", toetsAantal_)));
    else
      CBCalcToetsaantal_->setVisible(false);
  }

  BuildKlassen();
  if (klassen_->Count() == 0) {
    ShowMessage("Geen vakken beschikbaar voor deze periode. Kan geen punten overbrengen");
    return false;
  }
  const std::string vakNaam = toets_->Vak() != nullptr ? toets_->Vak()->Naam() : std::string();
  klasVakkenMediator_ = std::make_unique<TSelectKlasVakOnderdelenMediator>(klassen_.get(), TVKlasVakken_);
  // currentChanged reaches PageChanged at once; loading_ lets the change through.
  PCUploadPunten_->setCurrentIndex(kPageKlassen);
  LSelectVakonderdelen_->setText(QString::fromStdString(
      Format("Selecteer voor elk van de klassen in de groep\nhet vakonderdeel dat hoort bij \"%s\"", vakNaam.c_str())));
  // With one class that has one part, that part is chosen and the points page opens directly.
  if (klassen_->Count() == 1) {
    TDisplayKlasVakonderdelen* klas = klassen_->GetItems(0);
    LSelectVakonderdelen_->setText(QString::fromStdString(Format(
        "Selecteer voor klas \"%s\"\nhet vakonderdeel dat hoort bij \"%s\"", klas->Klas.c_str(), vakNaam.c_str())));
    if (klas->GetVakOnderdeelCount() == 1) {
      klas->SetChosen(klas->GetVakOnderdelen(0)->Data());
      PCUploadPunten_->setCurrentIndex(kPagePunten);
    }
  }
  // Preselect runs only when the class page is still open, that is, when no automatic choice was
  // made.
  if (PCUploadPunten_->currentIndex() != kPagePunten) Preselect();

  bool defaulted = false;
  // The flag is set when the maximum could not be determined; the message then reports the default
  // of 100 that it names.
  UploadMaximum(toets_->Maximum(), &defaulted);
  if (defaulted)
    ShowMessage(
        "Het programma kon het maximum van de punten niet bepalen.\n"
        "Een standaard waarde van 100 wordt gebruikt.");
  BuildPunten();
  BuildRows();

  puntenMediator_ = std::make_unique<TMediatorUploadPunten>();
  puntenMediator_->SetColumns({TListColumn("Leerling", "", ScaleX(200)), TListColumn("Klas", "", ScaleX(50)),
                               TListColumn("Nummer", "Nr", ScaleX(30)), TListColumn("Waarde", "Punt (%)", ScaleX(40)),
                               TListColumn("Commentaar", "", ScaleX(250))});
  // The row's ellipsis moves the current cell to the comment column (index 4) before opening the
  // editor.
  puntenMediator_->SetOnEllipsis([this](int row) {
    SGPunten_->setCurrentIndex(SGPunten_->model()->index(row, 4));
    SGPuntenButtonClick();
  });
  puntenMediator_->SetView(SGPunten_);
  puntenMediator_->SetSubject(rows_.get());
  puntenMediator_->SetActive(true);
  return true;
}

void TUploadPuntenForm::BuildKlassen() {
  klassen_ = std::make_unique<TDisplaySelectKlasVakken>();
  TBronList* bronnen = toets_->Groep()->Bronnen();
  // The sources are read again unless they are clean, as in the periods dialog.
  if (bronnen->ObjectState() != posClean) bronnen->Read();
  std::unordered_set<int> klasIDs;
  for (int i = 0; i < bronnen->Count(); ++i) {
    TBron* bron = bronnen->GetItems(i);
    const TBronDataType kind = ServerGroepTypeToBronDataType(bron->BronSubType());
    std::string klasCode;
    int klasID = 0;
    // klasCode and klasID are filled by the call for that source.
    auto delen = comm_->GetRapportVakOnderdelen(bron->BronID(), kind, klasCode, klasID);
    // Sources without parts are skipped. A class already met through an earlier source keeps that
    // first entry.
    if (!delen || delen->Length() == 0 || klasIDs.count(klasID) != 0) continue;
    klasIDs.insert(klasID);
    auto klas = std::make_unique<TDisplayKlasVakonderdelen>(std::move(delen));
    klas->Klas = klasCode;
    klas->KlasID = klasID;
    klassen_->Add(std::move(klas));
  }
}

void TUploadPuntenForm::Preselect() {
  TBronList* bronnen = toets_->VakOnderdeelBronnen();
  if (bronnen->Count() == 0) bronnen->Read();
  std::unordered_set<int> gekozen;
  for (int i = 0; i < bronnen->Count(); ++i) gekozen.insert(bronnen->GetItems(i)->BronID());
  for (int k = 0; k < klassen_->Count(); ++k) {
    TDisplayKlasVakonderdelen* klas = klassen_->GetItems(k);
    // The walk runs from last to first, so when several of a class's parts were sent before, the
    // one latest in the list is chosen.
    for (int j = klas->GetVakOnderdeelCount() - 1; j >= 0; --j) {
      TVakOnderdeelData* deel = klas->GetVakOnderdelen(j)->Data();
      if (deel != nullptr && gekozen.count(deel->ID) != 0) {
        klas->SetChosen(deel);
        break;
      }
    }
    // Never sent before: the part named after the column's subject is the likely one.
    if (!klas->HasChosen())
      if (TVakOnderdeelData* deel = MatchingVakOnderdeel(*klas)) klas->SetChosen(deel);
  }
}

// A part whose description equals the subject name wins at once. Otherwise the first part with the
// subject's code is used. An empty name or code never matches. For example, with subject "Frans",
// code "FR", a part "Frans" wins even if a part coded FR came first.
TVakOnderdeelData* TUploadPuntenForm::MatchingVakOnderdeel(const TDisplayKlasVakonderdelen& klas) const {
  const TVak* vak = toets_->Vak();
  if (vak == nullptr) return nullptr;
  TVakOnderdeelData* byCode = nullptr;
  for (int j = 0; j < klas.GetVakOnderdeelCount(); ++j) {
    TVakOnderdeelData* deel = klas.GetVakOnderdelen(j)->Data();
    if (deel == nullptr) continue;
    if (!vak->Naam().empty() && SameText(deel->Omschrijving, vak->Naam())) return deel;
    if (byCode == nullptr && !vak->Code().empty() && SameText(deel->Code, vak->Code())) byCode = deel;
  }
  return byCode;
}

void TUploadPuntenForm::BuildPunten() {
  TBronList* periodes = toets_->PeriodeBronnen();
  // The period sources are always read, unlike the part sources, which are read only when empty.
  periodes->Read();
  // A column whose link with its period was never stored: the report-period
  // columns dialog finishes such a column, the upload does not guess the period.
  if (periodes->Count() == 0) throw ENotilo(sGeenPeriodes);
  const TFixed maximum = UploadMaximum(toets_->Maximum());

  TGroep* groep = toets_->Groep();
  TLidList* leden = groep->Leden();
  // One record per member, with record i belonging to member i.
  punten_->SetLength(leden->Count());
  // The period of each class, fetched the first time the class is met.
  std::unordered_map<int, int> periodeVanKlas;
  auto periodeOf = [&](int klasID) {
    // With one period, every class gets it without asking the server.
    if (periodes->Count() == 1) return periodes->GetItems(0)->BronID();
    auto found = periodeVanKlas.find(klasID);
    if (found != periodeVanKlas.end()) return found->second;
    TIDList ids;
    comm_->GetRapportPeriodeIDs(klasID, ids);
    std::unordered_set<int> klasPeriodes;
    for (int i = 0; i < ids.Count(); ++i) klasPeriodes.insert(ids.IDs(i));
    int periode = -1;
    // The last of the column's periods that the server lists for the class wins. With no match, -1
    // is cached too, so each class is asked once.
    for (int i = periodes->Count() - 1; i >= 0; --i) {
      if (klasPeriodes.count(periodes->GetItems(i)->BronID()) != 0) {
        periode = periodes->GetItems(i)->BronID();
        break;
      }
    }
    periodeVanKlas.emplace(klasID, periode);
    return periode;
  };

  for (int i = 0; i < leden->Count(); ++i) {
    TLid* lid = leden->GetItems(i);
    TPuntData* record = punten_->GetItems(i);
    TLeerling* leerling = lid->Leerling();
    record->LeerlingID = leerling != nullptr ? leerling->LL_ID() : -1;
    record->LoopbaanID = lid->LB_ID();
    record->PeriodeID = periodeOf(lid->KL_ID());
    // A member without a pupil or without a point passes null to UploadPuntWaarde and keeps an
    // empty comment.
    TBasePunt* punt = leerling != nullptr ? groep->Punten()->FindPunt(leerling, toets_) : nullptr;
    record->Punt = UploadPuntWaarde(punt, maximum);
    if (punt != nullptr) record->Commentaar = punt->Commentaar();
  }
}

void TUploadPuntenForm::BuildRows() {
  TLidList* leden = toets_->Groep()->Leden();
  const bool opNummer = GNotilo() != nullptr && GNotilo()->Configuratie() != nullptr &&
                        GNotilo()->Configuratie()->LeerlingSort() == lsNummer;
  std::vector<std::pair<std::string, int>> keys;
  keys.reserve(static_cast<size_t>(leden->Count()));
  for (int i = 0; i < leden->Count(); ++i) {
    const TLid* lid = leden->GetItems(i);
    const TLeerling* leerling = lid->Leerling();
    std::string key;
    if (opNummer)
      key = Format("%.5d", lid->KlasNummer());
    else if (leerling != nullptr)
      key = LowerAZ(leerling->Naam() + " " + leerling->Voornaam());
    keys.emplace_back(std::move(key), i);
  }
  // stable_sort keeps the group's order for equal keys.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return LessIgnoringCase(a.first, b.first); });
  rows_->Clear();
  for (const auto& [key, i] : keys)
    rows_->Add(std::make_unique<TDisplayUploadPunt>(punten_->GetItems(i), leden->GetItems(i)));
}

std::string TUploadPuntenForm::NotSent() const {
  // A column with code "T1" gives "Rapportpunten van kolom T1".
  return Format("Rapportpunten van kolom %s", toets_ != nullptr ? toets_->Code().c_str() : "");
}

std::string TUploadPuntenForm::UnchosenMessage() const {
  return "Voor de volgende klas(sen) is nog geen vakonderdeel gekozen:\n" + klassen_->GetUnchosenKlassen() +
         "\nKies op de pagina \"Rapport vakonderdelen\" voor elke klas het vakonderdeel: klik erop, of druk op "
         "Enter of de spatiebalk.";
}

bool TUploadPuntenForm::PCUploadPuntenChanging() {
  // The change is allowed during loading, before the classes exist, when leaving the points page
  // (shownPage_ is the page being left), or when every class has a part.
  if (loading_ || !klassen_ || shownPage_ == kPagePunten || klassen_->AllChosen()) return true;
  ShowMessage(UnchosenMessage());
  return false;
}

void TUploadPuntenForm::PageChanged(int index) {
  if (index == shownPage_) return;
  if (!PCUploadPuntenChanging()) {
    // The blocker keeps the way back from re-entering PageChanged.
    const QSignalBlocker blocker(PCUploadPunten_);
    PCUploadPunten_->setCurrentIndex(shownPage_);
    return;
  }
  shownPage_ = index;
  PCUploadPuntenChange();
}

void TUploadPuntenForm::PCUploadPuntenChange() {
  const std::string vakNaam = toets_ != nullptr && toets_->Vak() != nullptr ? toets_->Vak()->Naam() : std::string();
  std::string delen;
  const int count = klassen_ ? klassen_->Count() : 0;
  for (int i = 0; i < count; ++i) {
    const TDisplayKlasVakonderdelen* klas = klassen_->GetItems(i);
    std::string text;
    if (!klas->HasChosen())
      text = "Geen vak voor " + klas->Klas;
    else if (count == 1)
      text = klas->Chosen()->Omschrijving;
    else
      text = Format("%s (%s)", klas->Chosen()->Omschrijving.c_str(), klas->Klas.c_str());
    // Two classes, one without a part, give for example "Wiskunde (1A), Geen vak voor 1B".
    delen = delen.empty() ? text : Format("%s, %s", delen.c_str(), text.c_str());
  }
  LPunten_->setText(
      QString::fromStdString(Format("Punten van \"%s\" worden doorgestuurd\nnaar vak \"%s\" van het Brelko-rapport",
                                    vakNaam.c_str(), delen.c_str())));
}

void TUploadPuntenForm::TVKlasVakkenDblClick() {
  if (!klasVakkenMediator_) return;
  // A click or Enter only chooses, so repeating it never undoes a choice; Space toggles.
  if (TDisplayVakOnderdeelData* deel = klasVakkenMediator_->SelectedVakOnderdeel())
    if (!deel->IsChosen()) deel->SetChosen(true);
}

void TUploadPuntenForm::ToggleVakOnderdeel() {
  if (!klasVakkenMediator_) return;
  if (TDisplayVakOnderdeelData* deel = klasVakkenMediator_->SelectedVakOnderdeel()) deel->SetChosen(!deel->IsChosen());
}

bool TUploadPuntenForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != TVKlasVakken_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Other keys return false so the tree still handles arrows and the like.
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
  Guard([&] {
    if (key == Qt::Key_Space)
      ToggleVakOnderdeel();
    else
      TVKlasVakkenDblClick();
  });
  return true;
}

void TUploadPuntenForm::SGPuntenButtonClick() {
  if (!puntenMediator_) return;
  auto* row = dynamic_cast<TDisplayUploadPunt*>(puntenMediator_->CurrentRow());
  if (row == nullptr || row->Data() == nullptr) return;
  std::string text = row->Data()->Commentaar;
  // A cancelled edit leaves the comment as it was.
  if (!EditMemoText(text)) return;
  row->SetCommentaar(text);
  SGPunten_->viewport()->update();
}

void TUploadPuntenForm::BUploadClick() {
  // sending_ blocks a second press while Send's retry box runs its own loop.
  if (!prepared_ || !klassen_ || sending_) return;
  if (!klassen_->AllChosen()) {
    ShowMessage(UnchosenMessage());
    return;
  }
  if (MessageDlg("Bevestigen doorsturen",
                 "Het doorsturen van de punten kan nu beginnen.\nDeze operatie kan niet onderbroken worden.",
                 mtInformation, {{mrOK, "Punten zenden"}, {mrCancel, "Neen, nog niet zenden"}}) != mrOK)
    return;
  bool sent = false;
  {
    // TSent clears sending_ and re-enables the button even when Send throws.
    sending_ = true;
    BUpload_->setEnabled(false);
    struct TSent {
      TUploadPuntenForm& form;
      ~TSent() {
        form.sending_ = false;
        form.BUpload_->setEnabled(true);
      }
    } done{*this};
    sent = Send();
  }
  if (!sent) return;
  // The success is told once the column's mark is stored as well; the points
  // themselves are in the report either way, so the dialog's work is done.
  toets_->SetDoorgestuurd(true);
  if (SaveOrShowFailure("De punten zijn correct doorgestuurd, maar de kolom kon niet als doorgestuurd bewaard worden.",
                        [this] { toets_->Save(); }))
    ShowMessage("De punten zijn correct doorgestuurd.");
  accept();
}

bool TUploadPuntenForm::Send() {
  // Every row's class first: a pupil whose class is unknown stops the upload
  // before any source is added.
  std::unordered_map<int, TDisplayKlasVakonderdelen*> klasVanID;
  // Classes are keyed by KlasID; BuildKlassen already kept one entry per class.
  for (int k = 0; k < klassen_->Count(); ++k) klasVanID[klassen_->GetItems(k)->KlasID] = klassen_->GetItems(k);
  std::vector<std::pair<TDisplayUploadPunt*, TDisplayKlasVakonderdelen*>> rows;
  for (int i = 0; i < rows_->Count(); ++i) {
    auto* row = static_cast<TDisplayUploadPunt*>(rows_->Items(i));
    const TLid* lid = row->Lid();
    // Every row is checked before any source is added or any record changed.
    auto found = klasVanID.find(lid->KL_ID());
    if (found == klasVanID.end()) {
      const std::string naam = lid->Leerling() != nullptr ? lid->Leerling()->Naam() : std::string();
      throw Exception(Format("Kan de klas van leerling %s niet terugvinden: %s (ID: %d)", naam.c_str(),
                             lid->Klas().c_str(), lid->KL_ID()));
    }
    rows.emplace_back(row, found->second);
  }

  TBronList* bronnen = toets_->VakOnderdeelBronnen();
  std::unordered_set<int> bekend;
  for (int i = 0; i < bronnen->Count(); ++i) bekend.insert(bronnen->GetItems(i)->BronID());
  for (const auto& [row, klas] : rows) {
    const TVakOnderdeelData* deel = klas->Chosen();
    if (deel == nullptr) throw Exception(UnchosenMessage());
    row->Data()->VakonderdeelID = deel->ID;
    // insert fails when the part is already a source or was added for an earlier row, so each part
    // gets one source. Its institution is that of the first row using it.
    if (!bekend.insert(deel->ID).second) continue;
    TBron* bron = bronnen->AddBron(true);
    bron->SetBronID(deel->ID);
    bron->SetBronSubType(bstVakOnderdeel);
    bron->SetBronType(btRapport);
    bron->SetCode(deel->Code);
    bron->SetOmschrijving(deel->Omschrijving);
    bron->SetInstellingID(row->Lid()->InstellingID());
  }
  // Every part source the store has not confirmed yet, this press's and one
  // an earlier failed press left, is stored before any point goes.
  std::vector<std::string> onbewaard;
  for (int i = 0; i < bronnen->Count(); ++i) {
    TBron* bron = bronnen->GetItems(i);
    // Only unsaved sources are stored. The first failure returns without sending, and a later
    // press tries again because the source is still unsaved.
    if (!bron->Dirty()) continue;
    try {
      bron->Save();
    } catch (const std::exception& e) {
      ShowSynchroFailure(
          "De punten zijn niet doorgestuurd: het rapport vakonderdeel van de kolom kon niet bewaard worden.",
          {Format("Vakonderdeel %s bij kolom %s", bron->Code().c_str(), toets_->Code().c_str()), NotSent()}, e);
      return false;
    }
  }

  // The suffix is put after each point's own comment for this send only, so
  // that a second try never sends it twice.
  TPuntDataList verzonden;
  const bool aantal = CBCalcToetsaantal_->isChecked() && toetsAantal_ > 0;
  for (int i = 0; i < punten_->Length(); ++i) {
    TPuntData* record = verzonden.AddItem();
    record->Assign(*punten_->GetItems(i));
    // With four tests this adds " (uit 4 toetsen/taken)".
    if (aantal) record->Commentaar += Format(" (uit %d toetsen/taken)", toetsAantal_);
  }
  // The same copy is sent again on each retry, until success or until the teacher chooses to try
  // later.
  for (;;) {
    try {
      comm_->SetRapportPunten(&verzonden);
      return true;
    } catch (const std::exception& e) {
      std::string details = e.what();
      if (const std::string own = DetailsOf(e); !own.empty()) details += "\n" + own;
      Log("Het doorsturen van de punten is mislukt.\n" + details, lsError);
      const std::string message = std::string("Het doorsturen van de punten is mislukt.\n") +
                                  "De volgende foutboodschap werd ontvangen:\n" + SendFailureText(e) +
                                  "\n\nNiet bevestigd:\n" + NotSent() + "\n\nWat wilt u doen ?";
      // Retry is the default button; the full details go behind the box.
      if (MessageDlg("Doorsturen mislukt", message, mtError,
                     {{mrRetry, "Punten opnieuw doorsturen"}, {mrCancel, "Later nog eens proberen"}}, mrRetry,
                     details) != mrRetry)
        return false;
    }
  }
}

// The form lives on the stack. True only when the points were sent and the dialog accepted.
bool UploadPunten(TBerekenToets* toets) {
  TUploadPuntenForm form(DialogParent());
  // The column's subject parts are read before the dialog shows; a failed
  // read is told and nothing is shown.
  if (!ReadOrShowFailure(kNietVoorbereid,
                         {Format("Rapport vakonderdelen van kolom %s", toets != nullptr ? toets->Code().c_str() : "")},
                         [&] { form.SetToets(toets); }))
    return false;
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
