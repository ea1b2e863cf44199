#include "tests/ui/groepen_fixture.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QTest>

#include "base/datetime.h"
#include "core/config.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "server/availablenotilo.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/common/actions.h"

namespace notilo::testing {

namespace {

// Local storage for the tests: a save keeps the object and marks it clean (or
// deleted), a read finds nothing more than the list already holds.
class TLocalSaveVisitor : public TtiVisitor {
public:
  // Only objects with a pending create, update or delete are saved. Clean and already deleted
  // objects are passed over, so they never appear in LocalSaves.
  bool AcceptVisitor() override {
    const TPerObjectState state = Visited()->ObjectState();
    return state == posCreate || state == posUpdate || state == posDelete;
  }
  void Execute(TtiObject* visited) override {
    // The logged state is the one before the save, for example "Save TLeerling Update", because
    // the state is only changed on the next line.
    LocalSaves().push_back(std::string("Save ") + visited->ClassName() + " " + visited->ObjectStateAsString());
    // A deleted object ends as posDeleted and every other saved object ends as posClean, as after
    // a real store.
    visited->SetObjectState(visited->ObjectState() == posDelete ? posDeleted : posClean);
  }
};

class TLocalReadVisitor : public TtiVisitor {
public:
  // Only lists that were never read are touched. Marking them clean is the whole read, so nothing
  // beyond what is already in memory is loaded.
  bool AcceptVisitor() override { return Visited()->IsList() && Visited()->ObjectState() == posEmpty; }
  void Execute(TtiObject* visited) override { visited->SetObjectState(posClean); }
};

void MarkAllClean(TNotilo& notilo) {
  tiWalkObjectTree(&notilo, [](TtiObject* object) { object->SetObjectState(posClean); });
  // Each group's Leden list is also set clean explicitly, which keeps TLocalReadVisitor, since it
  // only acts on lists still in posEmpty, away from the memberships.
  for (int i = 0; i < notilo.Groepen()->Count(); ++i) notilo.Groepen()->GetItems(i)->Leden()->SetObjectState(posClean);
}

}  // namespace

// This is a function-local static shared by all tests, so SetUp and TearDown both clear it.
std::vector<std::string>& LocalSaves() {
  static std::vector<std::string> saves;
  return saves;
}

std::unique_ptr<TUiStandIn> GroepenTest::standIn;

void GroepenTest::SetUpTestSuite() {
  RegisterRESTVisitors();
  RegisterMediators();
  RegisterFallBackMediators();
  TtiVisitorManager& visitors = GTIOPFManager().VisitorManager();
  // A group that is already registered, by the REST registration or an earlier run of this setup,
  // keeps its visitors and gets no local one.
  for (const char* group : {"TGroepSave", "TLidSave", "TLeerlingSave", "TBronListSave"})
    if (!visitors.GroupExists(group)) visitors.RegisterVisitor<TLocalSaveVisitor>(group);
  for (const char* group : {"TLidListRead", "TBronListRead"})
    if (!visitors.GroupExists(group)) visitors.RegisterVisitor<TLocalReadVisitor>(group);
}

void GroepenTest::TearDownTestSuite() { standIn.reset(); }

void GroepenTest::SetUp() {
  UiTest::SetUp();
  savedRemoteMode_ = GRemoteMode;
  timers_ = std::make_unique<QObject>();
  LocalSaves().clear();
}

void GroepenTest::TearDown() {
  // The timers are dropped first, so a pending WhenModal poll cannot fire into a window or
  // gradebook that is being torn down.
  timers_.reset();
  delete form.data();
  // Objects queued with deleteLater while the form was going away are deleted now, while the
  // gradebook they may refer to still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  GWebSiteComm.reset();
  SetGNotilo(nullptr);
  SetRESTConnection(nullptr);
  // The REST connection is built on comm_ and read its credentials from connectionConfig_, so the
  // three are released in that order.
  connection_.reset();
  comm_.reset();
  connectionConfig_.reset();
  GRemoteMode = savedRemoteMode_;
  LocalSaves().clear();
  UiTest::TearDown();
}

void GroepenTest::MakeLocalGradebook() {
  // With IDs from nextID_ and every object then marked clean, LocalSaves only shows what the test
  // itself changes.
  GRemoteMode = false;
  BuildModel(false);
  MarkAllClean(*notilo);
}

void GroepenTest::MakeRemoteGradebook() {
  if (!standIn) standIn = std::make_unique<TUiStandIn>();
  GRemoteMode = true;
  // The visitors log on with credentials of their own: the window's
  // configuration keeps none unless a test saves them.
  connectionConfig_ = std::make_unique<TEnvironment>(false);
  SetStandInCredentials(*connectionConfig_, *standIn);
  comm_ = std::make_unique<TWebSiteComm>();
  // ASSERT_EQ returns from this void function on failure, so no connection or model is built after
  // a failed log-on.
  ASSERT_EQ(comm_->Connect(*connectionConfig_), kConnectOK);
  connection_ = std::make_unique<TWebSiteRESTConnection>(*comm_);
  SetRESTConnection(connection_.get());
  BuildModel(true);
  SaveNotiloData();
  standIn->ClearRequests();
}

void GroepenTest::BuildModel(bool remote) {
  auto owned = std::make_unique<TNotilo>();
  owned->SetName("Klasboek");
  owned->SetSchooljaar(TEnvironment::CurrentSchooljaar());
  // Remotely the gradebook's ID is the one the service assigns when it is posted; locally it is
  // the next local ID. The configuration takes the same ID.
  notiloID = remote ? PostNotilo(*connection_, *owned) : ++nextID_;
  owned->OID().SetAsInt64(notiloID);
  owned->Configuratie()->OID().SetAsInt64(notiloID);
  owned->Configuratie()->SetObjectState(posClean);
  // Posted above, as the main window's opening leaves it: a later save of the
  // whole gradebook must not post it a second time under another ID.
  if (remote) owned->SetObjectState(posClean);
  SetGNotilo(std::move(owned));
  notilo = GNotilo();

  g3A = notilo->Groepen()->AddGroep(true);
  g3A->SetOmschrijving("3A wiskunde");
  g1B = notilo->Groepen()->AddGroep(true);
  g1B->SetOmschrijving("1B Frans");
  g2C = notilo->Groepen()->AddGroep(true);
  g2C->SetOmschrijving("2C leeg");
  TVak* vak = g3A->Vakken()->AddVak(true);
  vak->SetGroep(g3A);
  vak->SetCode("WIS");
  vak->SetNaam("Wiskunde");

  janssens = AddLeerling(g1B, "Janssens", "Bram", "1B", 3);
  peeters = AddLeerling(g3A, "Peeters", "Anna", "3A", 12);
  dubois = AddLeerling(g3A, "Dubois", "\xC3\x89lodie", "3A", 7);
  claes = AddLeerling(g3A, "Claes", "Lotte", "3A", 1);
}

TLeerling* GroepenTest::AddLeerling(TGroep* groep, const std::string& naam, const std::string& voornaam,
                                    const std::string& klas, int nummer) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
  leerling->SetNaam(naam);
  leerling->SetVoornaam(voornaam);
  // Remotely each pupil is first created as a "notilopersoon" record, so that the pupil's OID
  // matches the server row. The pupil is then marked clean, so a later save updates the record
  // rather than posting it again.
  const int id = connection_ ? connection_->RESTPost("notilopersoon", TJSONData{{"Naam", naam},
                                                                              {"Voornaam", voornaam},
                                                                              {"Geslacht", "M"}})
                             : ++nextID_;
  leerling->OID().SetAsInt64(id);
  leerling->SetObjectState(posClean);
  leerling->AddToGroep(groep, EncodeDate(2024, 9, 1));
  TLid* lid = leerling->Leden()->FindByGroep(groep);
  lid->SetKlas(klas);
  lid->SetKlasNummer(nummer);
  return leerling;
}

TLeerlingForm& GroepenTest::OpenForm() {
  // form is a QPointer, so TearDown's delete sees null when the window has already deleted itself.
  form = new TLeerlingForm();
  form->resize(900, 500);
  form->show();
  // Flush lets the pending show and layout events and the action updates run, so the views are
  // filled before the test reads them.
  Flush();
  return *form;
}

void GroepenTest::Flush() {
  QCoreApplication::processEvents();
  FlushActionUpdates();
}

std::vector<std::string> GroepenTest::Column(const QTreeView& view, int column) {
  std::vector<std::string> texts;
  const QAbstractItemModel* model = view.model();
  // A view without a model yields an empty list instead of dereferencing null.
  for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
    texts.push_back(model->index(row, column).data().toString().toStdString());
  return texts;
}

QPoint GroepenTest::RowCenter(const QTreeView& view, int row) {
  return view.visualRect(view.model()->index(row, 0)).center();
}

void GroepenTest::SelectRow(QTreeView& view, int row) {
  // A negative row clears the current index instead of selecting a row.
  view.setCurrentIndex(row >= 0 ? view.model()->index(row, 0) : QModelIndex());
}

void GroepenTest::DoubleClickRow(QTreeView& view, int row) {
  const QPoint at = RowCenter(view, row);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

bool GroepenTest::SendDrag(QWidget& target, const QMimeData* data, const QPoint& at, bool drop) {
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  // Each event is ignored before it is sent, so isAccepted reflects only what the target's handler
  // decided. A refused enter stops the sequence with false.
  enter.ignore();
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  move.ignore();
  QApplication::sendEvent(&target, &move);
  // Without a drop, or when the move is refused, the move's acceptance is the result.
  if (!drop || !move.isAccepted()) return move.isAccepted();
  QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  dropped.ignore();
  QApplication::sendEvent(&target, &dropped);
  return dropped.isAccepted();
}

int GroepenTest::RowOf(const QTreeView& view, const std::string& text, int column) {
  const std::vector<std::string> texts = Column(view, column);
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> GroepenTest::RESTRequests() {
  std::vector<std::string> calls;
  for (const auto& r : standIn->Requests()) {
    const std::string path = r["path"];
    // Only /REST/ paths count. For example "…/REST/notilopersoon/12/?Notilo=3" becomes
    // "notilopersoon/12": 6 is the length of "/REST/", and the trailing slash and the query are
    // then cut off.
    const size_t rest = path.find("/REST/");
    if (rest == std::string::npos) continue;
    std::string target = path.substr(rest + 6);
    if (!target.empty() && target.back() == '/') target.pop_back();
    const size_t query = target.find('?');
    if (query != std::string::npos) target.erase(query);
    calls.push_back(r["method"].get<std::string>() + " " + target);
  }
  return calls;
}

TJSONData GroepenTest::ServerRows(const std::string& resource) {
  // This needs the remote gradebook, since connection_ is only set by MakeRemoteGradebook. Rows
  // are filtered to this gradebook by its notiloID.
  return connection_->RESTGetList(resource, "", "Notilo=" + std::to_string(notiloID));
}

int GroepenTest::PostRecord(const std::string& resource, const TJSONData& row) {
  return connection_->RESTPost(resource, row);
}

}  // namespace notilo::testing
