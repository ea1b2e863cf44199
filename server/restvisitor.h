#pragma once
// The REST visitors: the visit of a model object becomes REST calls on the
// school's web service. Readers GET a list and copy each row into the model;
// writers DELETE, PUT or POST one object. The controller settles the states of
// the visited objects once a whole group has run.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "server/restrow.h"

namespace notilo {

class TEnvironment;
class TWebSiteComm;

// The logon renewed before a REST request failed: the website was not reached
// or refused it. A class of its own, so a window can tell it in Dutch.
NOTILO_DECLARE_EXCEPTION(ERESTLogonFailed, ENotilo);

// A failure whose message was rewritten for its reader; it still reports the
// class of the original failure.
class ERewordedFailure : public Exception {
public:
  ERewordedFailure(const Exception& original, std::string message)
      : Exception(std::move(message)), className_(original.ClassName()) {}
  const char* ClassName() const noexcept override { return className_.c_str(); }

private:
  std::string className_;
};

// What the visitors need of the website connection: logon when the last one
// expired and the four REST verbs. The shared website connection serves it;
// tests put their own in its place.
class TRESTConnection {
public:
  virtual ~TRESTConnection() = default;
  virtual bool LoginExpired() = 0;
  // 0 when logged on.
  virtual int Connect(TEnvironment* environment) = 0;
  // The reply's "data" array; the query gets "Limit=0" unless it names a limit.
  virtual TJSONData RESTGetList(const std::string& resource, const std::string& id, const std::string& query) = 0;
  // The same rows, for the readers; a connection may read them without building the whole reply.
  virtual TJSONRows RESTGetRows(const std::string& resource, const std::string& id, const std::string& query) {
    return TJSONRows(RESTGetList(resource, id, query));
  }
  // The created row's "ID".
  virtual int64_t RESTPost(const std::string& resource, const TJSONData& row) = 0;
  virtual void RESTPut(const std::string& resource, const TJSONData& row, int64_t id) = 0;
  virtual void RESTDelete(const std::string& resource, const std::string& id) = 0;
};

// The REST verbs over a website connection, which logs on by itself.
class TWebSiteRESTConnection : public TRESTConnection {
public:
  // The connection in use at each call, so that a new shared one is followed.
  explicit TWebSiteRESTConnection(std::function<TWebSiteComm*()> comm) : comm_(std::move(comm)) {}
  explicit TWebSiteRESTConnection(TWebSiteComm& comm) : comm_([&comm] { return &comm; }) {}
  bool LoginExpired() override;
  int Connect(TEnvironment* environment) override;
  TJSONData RESTGetList(const std::string& resource, const std::string& id, const std::string& query) override;
  TJSONRows RESTGetRows(const std::string& resource, const std::string& id, const std::string& query) override;
  int64_t RESTPost(const std::string& resource, const TJSONData& row) override;
  void RESTPut(const std::string& resource, const TJSONData& row, int64_t id) override;
  void RESTDelete(const std::string& resource, const std::string& id) override;

private:
  std::function<TWebSiteComm*()> comm_;
};

// The connection of the REST visitors: the one set by SetRESTConnection, else
// the shared website connection (GetWebSiteComm).
TRESTConnection& GetRESTConnection();
// Not owned; nullptr gives the shared website connection back.
void SetRESTConnection(TRESTConnection* connection);

#define NOTILO_REST_VISITOR(name)                                  \
public:                                                            \
  static constexpr const char* StaticClassName() { return #name; } \
  const char* ClassName() const override { return #name; }

class TRESTVisitorController : public TtiVisitorController {
public:
  // Every touched object gets its visitor's Final, in the order touched.
  void AfterExecuteVisitorGroup(const TtiTouchedByVisitorList& touched) override;
  // Logs the failure; states stay as they are.
  void AfterExecuteVisitorGroupError() override;
};

class TRESTVisitor : public TtiVisitor {
  NOTILO_REST_VISITOR(TRESTVisitor)
public:
  std::unique_ptr<TtiVisitorController> CreateVisitorController() const override;
  // For an object the manager accepted: logon when expired, then DoExecute.
  void Execute(TtiObject* visited) override;

  // The query text of a read.
  virtual std::string GetQueryParams() { return std::string(); }
  virtual void DoExecute(TRESTConnection& connection) = 0;
  // The state of one visited object once the group succeeded.
  virtual void Final(TtiObject* obj) = 0;
  // The server ID of the open gradebook; -1 when its OID is no number, 0 when
  // no gradebook is open.
  int64_t GetNotiloID() const;
  // The REST resource of the visited object (its item class's for a list).
  std::string Resource() const;

protected:
  // Logs "<visitor>, <class>, <state>, T|F" at AcceptVisitor and returns accepted.
  // Asked for every object of a save: no text is made unless it is written.
  bool LogAcceptance(bool accepted) const {
    if (GLog().IsLogged(lsAcceptVisitor)) LogAcceptanceLine(accepted);
    return accepted;
  }
  // The visited object is a T (or descends from it) in one of the states.
  template <class T>
  bool AcceptClassInState(std::initializer_list<TPerObjectState> states) const {
    const TtiObject* v = Visited();
    bool ok = false;
    if (v != nullptr)
      for (TPerObjectState s : states) ok = ok || v->ObjectState() == s;
    // The state test first: most objects of a save are clean, and the class test is a cast.
    return LogAcceptance(ok && IsA<T>(*v));
  }
  // obj is a T (or descends from it). The answer for the last class asked
  // about is kept: a save asks each writer about many objects of one class,
  // and a cast that fails goes through the whole class tree.
  template <class T>
  bool IsA(const TtiObject& obj) const {
    const std::type_info& type = typeid(obj);
    if (&type != lastType_ || &typeid(T) != lastTarget_) {
      lastType_ = &type;
      lastTarget_ = &typeid(T);
      lastIsA_ = obj.Is<T>();
    }
    return lastIsA_;
  }

private:
  void LogAcceptanceLine(bool accepted) const;
  mutable const std::type_info* lastType_ = nullptr;
  mutable const std::type_info* lastTarget_ = nullptr;
  mutable bool lastIsA_ = false;
};

class TRESTVisitorSelect : public TRESTVisitor {
  NOTILO_REST_VISITOR(TRESTVisitorSelect)
public:
  void DoExecute(TRESTConnection& connection) override;
  // A list becomes clean; another object only when the last GET found rows.
  void Final(TtiObject* obj) override;
  // Called once with the reply's rows before the first MapRowToObject.
  virtual void PrepareRows(const TJSONRows& rows) { (void)rows; }
  // Called once after the last MapRowToObject, for links between rows of one reply.
  virtual void FinishRows() {}
  // Copies one JSON object of the reply into the model.
  virtual void MapRowToObject(const TJSONRow& row) = 0;
  bool Found() const { return found_; }

private:
  bool found_ = false;
};

class TRESTVisitorUpdate : public TRESTVisitor {
  NOTILO_REST_VISITOR(TRESTVisitorUpdate)
public:
  // POST, PUT or DELETE by the visited object's state. The object settles as
  // soon as its own request succeeded (created and updated ones clean, a
  // created one with its new ID; deleted ones posDeleted), so a save that
  // fails later never sends its create or delete again. A DELETE answered 404
  // finds the row gone already: the object settles as deleted all the same.
  // A create that fails after it was sent may have been stored: the object is
  // marked (CreateOutcomeUnknown), and the next save first looks for its row;
  // when it is there, the object takes its ID and is sent as an update. Such
  // an object deleted in the meantime is looked for too: the row found is
  // deleted; none found, the object settles as deleted without a request.
  // A delete whose earlier attempt went unanswered reads the row under its ID
  // first and deletes it only when it still is the object's: the service may
  // have given the ID to a new row since.
  void DoExecute(TRESTConnection& connection) override;
  // The object's own outcome is recorded either way (TtiObject::SettleSave).
  // posDelete becomes posDeleted, posDeleted stays, every other state posClean.
  void Final(TtiObject* obj) override;
  // Fills the JSON object sent for a create or an update.
  virtual void MapObjectToRow(TJSONData& row) { (void)row; }
  // How a create of unknown outcome is found again: the reader's query of the
  // rows among which it would be (empty: no way to tell, so the create is sent
  // again and a delete sends nothing), and whether one such row is the visited
  // object by its values now. Every writer of an entity answers alike.
  virtual std::string CreatedRowQuery() { return std::string(); }
  virtual bool IsCreatedRow(const TJSONData& row) { (void)row; return false; }
  // Whether a row is the one the unanswered create made: the keys of the row
  // it sent (kept on the object), so values edited since do not matter.
  virtual bool IsSentRow(const TJSONData& row, const TJSONData& sent) {
    (void)sent;
    return IsCreatedRow(row);
  }
  // Whether the row under the object's ID still is the object's, for a delete
  // whose earlier attempt went unanswered: the ID may name another row now.
  // By the object's values now; see KeysMayChange.
  virtual bool IsObjectsRow(const TJSONData& row) { return IsCreatedRow(row); }
  // The values that tell the object's row from others may change (a code, a
  // description): the object keeps the row the store last confirmed and the
  // rows sent since without an answer, and a delete finished later knows its
  // row by those (IsSentRow), not by what the object shows now.
  virtual bool KeysMayChange() { return false; }

private:
  void sendByState(TRESTConnection& connection);
  void LogFound(const std::string& resource, int64_t id);
  void LogSettled(const std::string& resource, const char* why);
  // The row of a create or an update, logged.
  TJSONData RowToSend(const char* verb, const std::string& resource);
  void SendCreate(TRESTConnection& connection, const std::string& resource);
  void SendUpdate(TRESTConnection& connection, const std::string& resource);
  void SendDelete(TRESTConnection& connection, const std::string& resource);
  // The store holds the row as sent (`answered`), or may hold it.
  void KeepSentRow(const TJSONData& row, bool answered);
  // The row under the object's ID is one the store confirmed for it or was
  // sent for it since; by its values now when no row was kept.
  bool IsStoredRow(const TJSONData& row);
  // The ID of the visited object's row on the server, 0 when there is none. A
  // row the gradebook already holds under another object is not this one.
  int64_t FindCreatedRow(TRESTConnection& connection, const std::string& resource);
  // For a delete whose earlier attempt went unanswered: the row under the
  // object's ID is still the object's (read first; gone, another record, or
  // held by another object of the gradebook: it is not).
  bool StillObjectsRow(TRESTConnection& connection, const std::string& resource);
  // The IDs of the resource that other objects of the gradebook hold: not
  // those awaiting creation, deleted, or whose delete went unanswered (their
  // row may be gone and its ID given anew). `reused` gets the latter.
  std::unordered_set<int64_t> HeldIDs(const std::string& resource, std::unordered_set<int64_t>* reused);
  // The read of StillObjectsRow failed, not a request of the object's own.
  bool checkFailed_ = false;
};

// A row of the service belongs to the open gradebook unless it names another
// one: a "NotiloID" that is not that gradebook's ID as a whole number (a text,
// null or false included) makes it another gradebook's row.
bool RowOfGradebook(const TJSONData& row, int64_t notiloID);

// Both rows hold the same ID in the member, in the member's form.
bool RowsShareID(const TJSONData& a, const TJSONData& b, const char* name, TIDForm form = TIDForm::Number);
// Both rows hold the same text in the member.
bool RowsShareText(const TJSONData& a, const TJSONData& b, const char* name);

// The row's member holds the ID in the member's form.
bool RowHoldsID(const TJSONData& row, const char* name, int64_t id, TIDForm form = TIDForm::Number);
// The row's member names the object: it holds the object's ID in the
// member's form. False for no object or an object without a server ID.
bool RowRefersTo(const TJSONData& row, const char* name, const TtiObject* obj, TIDForm form = TIDForm::Number);

// A query member with the gradebook's ID: "Notilo=" + the ID.
std::string NotiloQuery(const TRESTVisitor& visitor);

// The three writers of one entity class: each accepts only objects of that
// class in its own state.
template <class TEntity, TPerObjectState State, class TBase = TRESTVisitorUpdate>
class TRESTEntityWriter : public TBase {
public:
  bool AcceptVisitor() override { return this->template AcceptClassInState<TEntity>({State}); }
  // A save walks the whole gradebook for every writer: only objects in the
  // writer's state are asked about, unless each answer is logged.
  uint32_t AcceptedStates() const override {
    return GLog().IsLogged(lsAcceptVisitor) ? TtiVisitor::kAnyState : 1u << State;
  }
};

// The items of one model list by ID, for the rows of one read: built once
// before the rows, then kept up to date with what the read adds, so no row
// searches the whole list. The first item with an ID wins, as a list search would.
template <class TItem>
class TRowIndex {
public:
  void Build(const TtiObjectList& list) {
    items_.clear();
    for (TtiObject* item : list) {
      int64_t id = 0;
      if (item->OID().TryAsInt64(id)) items_.try_emplace(id, static_cast<TItem*>(item));
    }
  }
  // The item with that ID, or a plain one made by `add` (without the ID) and given it.
  template <class TAdd>
  TItem* FindOrAdd(int64_t id, TAdd&& add) {
    auto [it, inserted] = items_.try_emplace(id, nullptr);
    if (inserted) {
      it->second = add();
      it->second->OID().SetAsInt64(id);
    }
    return it->second;
  }

private:
  std::unordered_map<int64_t, TItem*> items_;
};

}  // namespace notilo
