#include "server/restvisitor.h"

#include "base/exceptions.h"
#include "base/format.h"
#include "base/numconv.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "server/commwebsite.h"

namespace notilo {

namespace {

TRESTConnection* gRESTConnection = nullptr;

}  // namespace

TRESTConnection& GetRESTConnection() {
  static TWebSiteRESTConnection shared([] { return GetWebSiteComm(); });
  return gRESTConnection != nullptr ? *gRESTConnection : shared;
}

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

int TWebSiteRESTConnection::RESTPost(const std::string& resource, const TJSONData& row) {
  return comm_()->RESTPost(resource, row);
}

void TWebSiteRESTConnection::RESTPut(const std::string& resource, const TJSONData& row, int64_t id) {
  comm_()->RESTPut(resource, row, id);
}

void TWebSiteRESTConnection::RESTDelete(const std::string& resource, const std::string& id) {
  comm_()->WebClient()->RESTDelete(resource, id);
}

void TRESTVisitorController::AfterExecuteVisitorGroup(const TtiTouchedByVisitorList& touched) {
  for (const TtiTouchedByVisitor& t : touched) static_cast<TRESTVisitor*>(t.Visitor)->Final(t.Visited);
}

void TRESTVisitorController::AfterExecuteVisitorGroupError() {
  Log("There was an error during the visitor group execution!", lsError);
}

std::unique_ptr<TtiVisitorController> TRESTVisitor::CreateVisitorController() const {
  return std::make_unique<TRESTVisitorController>();
}

void TRESTVisitor::Execute(TtiObject* visited) {
  if (Terminated()) return;
  SetVisited(visited);
  TRESTConnection& connection = GetRESTConnection();
  if (connection.LoginExpired() && connection.Connect(GEnvironment()) != 0)
    throw ENotilo("Failed to connect to the website of the REST calls.");
  DoExecute(connection);
}

int TRESTVisitor::GetNotiloID() const {
  return GNotilo() == nullptr ? 0 : static_cast<int>(GNotilo()->GetID());
}

std::string NotiloQuery(const TRESTVisitor& visitor) { return "Notilo=" + std::to_string(visitor.GetNotiloID()); }

std::string TRESTVisitor::Resource() const {
  return Visited() == nullptr ? std::string() : GTIOPFManager().ClassDBMappingMgr().ResourceFor(*Visited());
}

bool TRESTVisitor::LogAcceptance(bool accepted) const {
  // Every object of a save passes every writer: no text is made unless it is written.
  if (!GLog().IsLogged(lsAcceptVisitor)) return accepted;
  const TtiObject* v = Visited();
  Log(Format("%s, %s, %s, %s", ClassName(), v != nullptr ? v->ClassName() : "nil",
             v != nullptr ? v->ObjectStateAsString().c_str() : "", accepted ? "T" : "F"),
      lsAcceptVisitor);
  return accepted;
}

void TRESTVisitorSelect::DoExecute(TRESTConnection& connection) {
  const std::string resource = Resource();
  const std::string query = GetQueryParams();
  Log(std::string(ClassName()) + " REST Select: " + resource + " -> " + query, lsSQL);
  const TJSONData data = connection.RESTGetList(resource, "", query);
  found_ = data.is_array() && !data.empty();
  if (!data.is_array()) return;
  PrepareRows(data);
  for (size_t i = 0; i < data.size(); ++i) {
    if (!data[i].is_object())
      throw ENotilo(Format("Element %d of the \"%s\" reply is not a JSON object", static_cast<int>(i), resource.c_str()));
    MapRowToObject(data[i]);
  }
  FinishRows();
}

void TRESTVisitorSelect::Final(TtiObject* obj) {
  if (obj->IsList() || found_) obj->SetObjectState(posClean);
}

void TRESTVisitorUpdate::DoExecute(TRESTConnection& connection) {
  TtiObject* obj = Visited();
  const std::string resource = Resource();
  const std::string prefix = std::string(ClassName());
  switch (obj->ObjectState()) {
    case posCreate: {
      TJSONData row = TJSONData::object();
      MapObjectToRow(row);
      Log(prefix + " REST Create: " + resource + "/" + obj->OID().AsString(), lsSQL);
      Log("  JSON:  " + row.dump(), lsSQL);
      const int id = connection.RESTPost(resource, row);
      obj->OID().SetAsInt64(id);
      Log("  New ID: " + obj->OID().AsString(), lsSQL);
      Final(obj);
      break;
    }
    case posUpdate: {
      TJSONData row = TJSONData::object();
      MapObjectToRow(row);
      Log(prefix + " REST Update: " + resource + "/" + obj->OID().AsString(), lsSQL);
      Log("  JSON:  " + row.dump(), lsSQL);
      connection.RESTPut(resource, row, static_cast<int64_t>(StrToInt(obj->OID().AsString())));
      Final(obj);
      break;
    }
    case posDelete:
      Log(prefix + " REST Delete: " + resource + "/" + obj->OID().AsString(), lsSQL);
      connection.RESTDelete(resource, obj->OID().AsString());
      Final(obj);
      break;
    default:
      break;
  }
}

void TRESTVisitorUpdate::Final(TtiObject* obj) {
  if (obj->ObjectState() == posDelete || obj->ObjectState() == posDeleted) obj->SetObjectState(posDeleted);
  else obj->SetObjectState(posClean);
}

}  // namespace notilo
