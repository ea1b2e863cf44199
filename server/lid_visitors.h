#pragma once
// REST visitors of the memberships on "NotiloLid". A read returns every
// membership of the gradebook; groups and pupils it names but the gradebook
// lacks are made and saved at once under provisional names.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisLid_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisLid_ReadList)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TLidList>({posEmpty}); }
  std::string GetQueryParams() override { return NotiloQuery(*this); }
  void PrepareRows(const TJSONRows& rows) override;
  void MapRowToObject(const TJSONRow& row) override;

private:
  TRowIndex<TLeerling> leerlingen_;
  TRowIndex<TLid> leden_;
};

// The writers of a membership find its row again by group, pupil and start
// date: a pupil may join a group twice. A row under the membership's own ID
// is still its row while it joins the same pupil to the same group.
class TVisLid_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override { return NotiloQuery(*this); }
  bool IsCreatedRow(const TJSONData& row) override;
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override;
  bool IsObjectsRow(const TJSONData& row) override;
};

template <TPerObjectState State>
class TVisLid_Writer : public TRESTEntityWriter<TLid, State, TVisLid_Finder> {
public:
  void MapObjectToRow(TJSONData& row) override;
};

class TVisLid_Delete : public TRESTEntityWriter<TLid, posDelete, TVisLid_Finder> {
  NOTILO_REST_VISITOR(TVisLid_Delete)
};
class TVisLid_Update : public TVisLid_Writer<posUpdate> {
  NOTILO_REST_VISITOR(TVisLid_Update)
};
class TVisLid_Create : public TVisLid_Writer<posCreate> {
  NOTILO_REST_VISITOR(TVisLid_Create)
};

void RegisterLidMappings();

}  // namespace notilo
