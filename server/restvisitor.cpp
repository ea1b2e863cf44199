/*
 * Runs the REST side of the visitor framework. Each TRESTVisitor's Execute reconnects through the
 * current connection when the login has expired, then calls DoExecute. Select visitors fetch the
 * rows of their resource and map each one onto objects. Update visitors send a create, update or
 * delete according to the object's state. When an earlier create or delete went unanswered, they
 * first look on the server for the row it may have left, matching against the row kept on the
 * object and skipping IDs that other objects of the tree hold. Update visitors settle an object
 * themselves after each send, and the controller calls Final on each touched object after the
 * group has run.
 */
#include "server/restvisitor.h"

#include <unordered_set>
#include <vector>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/numconv.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "server/commwebsite.h"
#include "server/ovixwebclient.h"

namespace notilo {

namespace {

// An override installed by SetRESTConnection; null selects the shared website connection.
TRESTConnection* gRESTConnection = nullptr;

// A line at SQL is made only when it is written: a save logs several for every object it sends.
template <class F>
void LogSQL(F&& line) {
  // The line is built only when the SQL level is logged, so a save pays no string building
  // otherwise.
  if (GLog().IsLogged(lsSQL)) Log(line(), lsSQL);
}

}  // namespace

TRESTConnection& GetRESTConnection() {
  // Built on first use; the lambda fetches the website communication at each call instead of
  // keeping one.
  static TWebSiteRESTConnection shared([] { return GetWebSiteComm(); });
  return gRESTConnection != nullptr ? *gRESTConnection : shared;
}

// Not owned: the caller keeps it alive until it sets nullptr again.
void SetRESTConnection(TRESTConnection* connection) { gRESTConnection = connection; }

bool TWebSiteRESTConnection::LoginExpired() { return comm_()->LoginExpired(); }

int TWebSiteRESTConnection::Connect(TEnvironment* environment) {
  if (environment == nullptr) throw ENotilo("No configuration to log on to the website with.");
  return comm_()->Connect(*environment);
}

TJSONData TWebSiteRESTConnection::RESTGetList(const std::string& resource, const std::string& id,
                                              const std::string& query) {
  return comm_()->RESTGetList(resource, id, query);
}

TJSONRows TWebSiteRESTConnection::RESTGetRows(const std::string& resource, const std::string& id,
                                              const std::string& query) {
  return comm_()->RESTGetRows(resource, id, query);
}

int64_t TWebSiteRESTConnection::RESTPost(const std::string& resource, const TJSONData& row) {
  return comm_()->RESTPost(resource, row);
}

void TWebSiteRESTConnection::RESTPut(const std::string& resource, const TJSONData& row, int64_t id) {
  comm_()->RESTPut(resource, row, id);
}

void TWebSiteRESTConnection::RESTDelete(const std::string& resource, const std::string& id) {
  // Unlike the other requests, a delete goes straight through the website's web client.
  comm_()->WebClient()->RESTDelete(resource, id);
}

void TRESTVisitorController::AfterExecuteVisitorGroup(const TtiTouchedByVisitorList& touched) {
  // Every touched object goes to the Final of the visitor that touched it; the cast requires each
  // visitor of the group to be a TRESTVisitor.
  for (const TtiTouchedByVisitor& t : touched) static_cast<TRESTVisitor*>(t.Visitor)->Final(t.Visited);
}

void TRESTVisitorController::AfterExecuteVisitorGroupError() {
  Log("There was an error during the visitor group execution!", lsError);
}

std::unique_ptr<TtiVisitorController> TRESTVisitor::CreateVisitorController() const {
  return std::make_unique<TRESTVisitorController>();
}

void TRESTVisitor::Execute(TtiObject* visited) {
  // A terminated visit does nothing: no connection is made and the visited object is not set.
  if (Terminated()) return;
  SetVisited(visited);
  TRESTConnection& connection = GetRESTConnection();
  // Reconnects only when the login has expired; a non-zero Connect result counts as failure.
  if (connection.LoginExpired() && connection.Connect(GEnvironment()) != 0)
    throw ERESTLogonFailed("Failed to connect to the website of the REST calls.");
  DoExecute(connection);
}

// 0 when no gradebook is loaded, which gives the query "Notilo=0".
int64_t TRESTVisitor::GetNotiloID() const { return GNotilo() == nullptr ? 0 : GNotilo()->GetID(); }

std::string NotiloQuery(const TRESTVisitor& visitor) { return "Notilo=" + std::to_string(visitor.GetNotiloID()); }

std::string TRESTVisitor::Resource() const {
  // Empty when nothing is visited; otherwise the resource mapped for the visited object's class.
  return Visited() == nullptr ? std::string() : GTIOPFManager().ClassDBMappingMgr().ResourceFor(*Visited());
}

void TRESTVisitor::LogAcceptanceLine(bool accepted) const {
  const TtiObject* v = Visited();
  Log(Format("%s, %s, %s, %s", ClassName(), v != nullptr ? v->ClassName() : "nil",
             v != nullptr ? v->ObjectStateAsString().c_str() : "", accepted ? "T" : "F"),
      lsAcceptVisitor);
}

void TRESTVisitorSelect::DoExecute(TRESTConnection& connection) {
  const std::string resource = Resource();
  const std::string query = GetQueryParams();
  LogSQL([&] { return std::string(ClassName()) + " REST Select: " + resource + " -> " + query; });
  const TJSONRows rows = connection.RESTGetRows(resource, "", query);
  // A reply that is no array counts as zero rows, so found_ is false for it.
  found_ = rows.Count() > 0;
  if (!rows.IsArray()) return;
  PrepareRows(rows);
  for (size_t i = 0; i < rows.Count(); ++i) {
    const TJSONRow row = rows[i];
    // One element that is no object aborts the whole read; rows mapped before it stay mapped.
    if (!row.IsObject())
      throw ENotilo(Format("Element %d of the \"%s\" reply is not a JSON object", static_cast<int>(i), resource.c_str()));
    MapRowToObject(row);
  }
  // Called only after every row mapped without error.
  FinishRows();
}

void TRESTVisitorSelect::Final(TtiObject* obj) {
  // A list becomes clean after any read, even an empty one; a single object only when a row came
  // back.
  if (obj->IsList() || found_) obj->SetObjectState(posClean);
}

namespace {

// A refusal of the request itself (4xx) left the row as it was; any other
// failure may come after the service applied it.
bool Refused(const EOvixWebClient& e) { return e.Status() >= 400 && e.Status() < 500; }

}  // namespace

void TRESTVisitorUpdate::DoExecute(TRESTConnection& connection) {
  // Reset on every run, because only StillObjectsRow sets it and a leftover true would change the
  // outcome of a later failure.
  checkFailed_ = false;
  try {
    // For example, a POST answered 409 settles as not stored, while a 500 or a lost reply settles
    // as unknown.
    sendByState(connection);
  } catch (const EOvixWebClient& e) {
    // A failed read of a delete finished later tells nothing: its outcome stays unknown.
    Visited()->SettleSave(Refused(e) && !checkFailed_ ? soNotStored : soUnknown);
    throw;
  } catch (...) {
    Visited()->SettleSave(soUnknown);
    throw;
  }
}

void TRESTVisitorUpdate::sendByState(TRESTConnection& connection) {
  TtiObject* obj = Visited();
  const std::string resource = Resource();
  switch (obj->ObjectState()) {
    case posCreate:
      // A create whose reply was lost may have made a row; posting again without looking could
      // make a second one.
      if (obj->CreateOutcomeUnknown()) {
        // A row found is adopted as this object's and sent the current values as an update instead
        // of a create.
        if (const int64_t id = FindCreatedRow(connection, resource); id > 0) {
          LogFound(resource, id);
          obj->OID().SetAsInt64(id);
          // Should the update fail, the next save sends it again as an update.
          obj->SetObjectState(posUpdate);
          SendUpdate(connection, resource);
          break;
        }
      }
      SendCreate(connection, resource);
      break;
    case posUpdate:
      SendUpdate(connection, resource);
      break;
    case posDelete:
      if (obj->CreateOutcomeUnknown()) {
        // Deleted before its create was confirmed: only a row the create left
        // behind is deleted; the object's own OID names no row of the server.
        const int64_t id = FindCreatedRow(connection, resource);
        // No row to adopt means the create left none, so the delete is settled without a request.
        if (id <= 0) {
          LogSettled(resource, "nothing to delete");
          Final(obj);
          break;
        }
        LogFound(resource, id);
        // The mark stays until the delete succeeds, so a failed one is looked for again.
        obj->OID().SetAsInt64(id);
      } else if (obj->DeleteOutcomeUnknown() && !CreatedRowQuery().empty() && !StillObjectsRow(connection, resource)) {
        LogSettled(resource, "its row is gone");
        Final(obj);
        break;
      }
      SendDelete(connection, resource);
      break;
    default:
      break;
  }
}

void TRESTVisitorUpdate::SendDelete(TRESTConnection& connection, const std::string& resource) {
  TtiObject* obj = Visited();
  LogSQL([&] { return std::string(ClassName()) + " REST Delete: " + resource + "/" + obj->OID().AsString(); });
  try {
    // The ID is sent as text, taken from the object's OID.
    connection.RESTDelete(resource, obj->OID().AsString());
  } catch (const EOvixWebClient& e) {
    // Gone already, for instance by an earlier delete whose reply was lost.
    if (e.Status() != 404) throw;
    LogSQL([&] { return "  Not found: counts as deleted"; });
  }
  // Reached both after a success and after a 404.
  Final(obj);
}

void TRESTVisitorUpdate::LogFound(const std::string& resource, int64_t id) {
  LogSQL([&] {
    return std::string(ClassName()) + " REST Found: " + resource + "/" + std::to_string(id) + " for " +
           Visited()->OID().AsString();
  });
}

void TRESTVisitorUpdate::LogSettled(const std::string& resource, const char* why) {
  LogSQL([&] {
    return std::string(ClassName()) + " REST Not found: " + resource + " for " + Visited()->OID().AsString() + ": " +
           why;
  });
}

TJSONData TRESTVisitorUpdate::RowToSend(const char* verb, const std::string& resource) {
  TJSONData row = TJSONData::object();
  // The subclass fills the row; the same row is logged, sent and possibly kept.
  MapObjectToRow(row);
  LogSQL(
      [&] { return std::string(ClassName()) + " REST " + verb + ": " + resource + "/" + Visited()->OID().AsString(); });
  LogSQL([&] { return "  JSON:  " + row.dump(); });
  return row;
}

void TRESTVisitorUpdate::SendCreate(TRESTConnection& connection, const std::string& resource) {
  TtiObject* obj = Visited();
  const TJSONData row = RowToSend("Create", resource);
  int64_t id = 0;
  try {
    id = connection.RESTPost(resource, row);
  } catch (...) {
    // The mark and the exact text sent let a later save find a row this POST may have made,
    // through FindCreatedRow.
    obj->SetCreateOutcomeUnknown(true);
    obj->SetSentRow(row.dump());
    throw;
  }
  // The ID the service answered becomes the object's OID before it is logged and settled.
  obj->OID().SetAsInt64(id);
  LogSQL([&] { return "  New ID: " + obj->OID().AsString(); });
  KeepSentRow(row, true);
  Final(obj);
}

void TRESTVisitorUpdate::SendUpdate(TRESTConnection& connection, const std::string& resource) {
  TtiObject* obj = Visited();
  const TJSONData row = RowToSend("Update", resource);
  try {
    connection.RESTPut(resource, row, obj->OID().AsInt64());
  } catch (const EOvixWebClient& e) {
    // A refused update changed nothing on the server, so it is not kept as unanswered; any other
    // failure may have been applied.
    if (!Refused(e)) KeepSentRow(row, false);
    throw;
  } catch (...) {
    KeepSentRow(row, false);
    throw;
  }
  KeepSentRow(row, true);
  Final(obj);
}

void TRESTVisitorUpdate::KeepSentRow(const TJSONData& row, bool answered) {
  // Kept only for resources whose keys may change, since those are the ones IsStoredRow compares
  // against.
  if (!KeysMayChange()) return;
  if (answered) Visited()->KeepConfirmedRow(row.dump());
  else Visited()->AddUnansweredRow(row.dump());
}

// Tells whether a row holds values the server may have for this object: the confirmed row, or any
// row sent without an answer.
bool TRESTVisitorUpdate::IsStoredRow(const TJSONData& row) {
  const TtiObject& obj = *Visited();
  const auto matches = [&](const std::string& text) {
    const TJSONData kept = TJSONData::parse(text, nullptr, false);
    return kept.is_object() && IsSentRow(row, kept);
  };
  // Without a kept row nothing changed the values unseen: they are the confirmed ones.
  if (obj.ConfirmedRow().empty() ? IsObjectsRow(row) : matches(obj.ConfirmedRow())) return true;
  for (const std::string& sent : obj.UnansweredRows())
    if (matches(sent)) return true;
  return false;
}

std::unordered_set<int64_t> TRESTVisitorUpdate::HeldIDs(const std::string& resource,
                                                        std::unordered_set<int64_t>* reused) {
  // Climbs to the root so that every object of the tree is searched, not only this object's
  // siblings.
  TtiObject* root = Visited();
  while (root->Owner() != nullptr) root = root->Owner();
  std::unordered_set<int64_t> held;
  const TtiClassDBMappingMgr& mappings = GTIOPFManager().ClassDBMappingMgr();
  tiWalkObjectTree(root, [&](TtiObject* o) {
    int64_t id = 0;
    // Skipped: this object, lists, objects not yet created (no server ID), deleted ones whose rows
    // are gone, OIDs that are no integer, and objects of another resource.
    if (o == Visited() || o->IsList() || o->ObjectState() == posCreate || o->ObjectState() == posDeleted ||
        !o->OID().TryAsInt64(id) || mappings.ResourceFor(*o) != resource)
      return;
    // IDs whose delete went unanswered go to the reused set, not the held one.
    if (!o->DeleteOutcomeUnknown()) held.insert(id);
    else if (reused != nullptr) reused->insert(id);
  });
  return held;
}

int64_t TRESTVisitorUpdate::FindCreatedRow(TRESTConnection& connection, const std::string& resource) {
  const std::string query = CreatedRowQuery();
  // Without a query nothing is searched: 0 makes a create post anew and a delete settle without a
  // request.
  if (query.empty()) return 0;
  LogSQL([&] { return std::string(ClassName()) + " REST Find: " + resource + " -> " + query; });
  const TJSONData rows = connection.RESTGetList(resource, "", query);
  // What the create sent when it was kept; otherwise the object's values now.
  const std::string& sentText = Visited()->SentRow();
  TJSONData sent;
  // Parsed without exceptions; a text that does not parse gives no object, so matching falls back
  // to IsCreatedRow.
  if (!sentText.empty()) sent = TJSONData::parse(sentText, nullptr, false);
  const bool bySent = sent.is_object();
  const int64_t notiloID = GetNotiloID();
  std::vector<int64_t> candidates;
  int64_t id = 0;
  if (rows.is_array())
    for (const TJSONData& row : rows)
      if (row.is_object() && TryRowID(row, "ID", TIDForm::NumberOrText, id) && RowOfGradebook(row, notiloID) &&
          (bySent ? IsSentRow(row, sent) : IsCreatedRow(row)))
        candidates.push_back(id);
  if (candidates.empty()) return 0;
  // Objects awaiting creation hold no server ID yet; the rows of deleted ones
  // are gone, and the service may give their ID to a new row. So may it the
  // ID of a row whose delete went unanswered: such an ID is taken, but only
  // when no row free of every object matches.
  std::unordered_set<int64_t> reused;
  const std::unordered_set<int64_t> held = HeldIDs(resource, &reused);
  // First pass takes a row no object claims at all. With candidates {7, 9}, 7 held and 9 in
  // reused, the first pass finds none and the second returns 9. With only 7, held, the result is
  // 0.
  for (const int64_t candidate : candidates)
    if (held.count(candidate) == 0 && reused.count(candidate) == 0) return candidate;
  for (const int64_t candidate : candidates)
    if (held.count(candidate) == 0) return candidate;
  return 0;
}

bool TRESTVisitorUpdate::StillObjectsRow(TRESTConnection& connection, const std::string& resource) {
  const TtiObject* obj = Visited();
  int64_t id = 0;
  // Without a positive integer OID there is no row to look at, so it counts as gone.
  if (!obj->OID().TryAsInt64(id) || id <= 0) return false;
  LogSQL([&] { return std::string(ClassName()) + " REST Check: " + resource + "/" + obj->OID().AsString(); });
  TJSONData rows;
  try {
    rows = connection.RESTGetList(resource, obj->OID().AsString(), "");
  } catch (const EOvixWebClient& e) {
    // A 404 means the row is gone; the caller then settles the delete.
    if (e.Status() == 404) return false;
    // Marks the failure as coming from the check, so DoExecute settles the delete as unknown even
    // on a 4xx.
    checkFailed_ = true;
    throw;
  }
  const int64_t notiloID = GetNotiloID();
  bool found = false;
  int64_t rowID = 0;
  if (rows.is_array())
    for (const TJSONData& row : rows) {
      // A row without an ID member counts as the one asked for; a row with one must hold exactly
      // this ID.
      const bool underID = !RowHas(row, "ID") || (TryRowID(row, "ID", TIDForm::NumberOrText, rowID) && rowID == id);
      // The first row under the ID that is no object is skipped; the first one that is an object
      // decides the result, even when it fails the match.
      if (!found && row.is_object() && underID) found = RowOfGradebook(row, notiloID) && IsStoredRow(row);
    }
  // A row another object of the gradebook holds is that object's.
  return found && HeldIDs(resource, nullptr).count(id) == 0;
}

bool RowOfGradebook(const TJSONData& row, int64_t notiloID) {
  // A row without a NotiloID member counts as this gradebook's.
  return !RowHas(row, "NotiloID") || RowHoldsID(row, "NotiloID", notiloID);
}

bool RowsShareID(const TJSONData& a, const TJSONData& b, const char* name, TIDForm form) {
  int64_t x = 0, y = 0;
  // Both rows must hold a valid ID, so two rows that both lack it do not share one.
  return TryRowID(a, name, form, x) && TryRowID(b, name, form, y) && x == y;
}

bool RowHoldsID(const TJSONData& row, const char* name, int64_t id, TIDForm form) {
  int64_t held = 0;
  return TryRowID(row, name, form, held) && held == id;
}

bool RowsShareText(const TJSONData& a, const TJSONData& b, const char* name) {
  const TRowValue x = TJSONRow(a).Find(name), y = TJSONRow(b).Find(name);
  // Only two texts can match; two missing members, or a text and a number, do not.
  return x.Kind == TRowValue::rvString && y.Kind == TRowValue::rvString && x.TextView() == y.TextView();
}

bool RowRefersTo(const TJSONData& row, const char* name, const TtiObject* obj, TIDForm form) {
  int64_t id = 0;
  // An object without an integer OID is referred to by no row.
  return obj != nullptr && obj->OID().TryAsInt64(id) && RowHoldsID(row, name, id, form);
}

void TRESTVisitorUpdate::Final(TtiObject* obj) {
  obj->SettleSave(soStored);
  // A delete ends as deleted; every other state, creates and updates included, ends clean.
  if (obj->ObjectState() == posDelete || obj->ObjectState() == posDeleted) obj->SetObjectState(posDeleted);
  else obj->SetObjectState(posClean);
}

}  // namespace notilo
