#pragma once
// REST visitors of the groups on "notilogroep".
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisGroep_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisGroep_ReadList)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TGroepList>({posEmpty}); }
  std::string GetQueryParams() override { return NotiloQuery(*this); }
  void MapRowToObject(const TJSONRow& row) override;
};

// The writers of a group find its row again by its description.
class TVisGroep_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override { return NotiloQuery(*this); }
  bool IsCreatedRow(const TJSONData& row) override;
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override;
  bool KeysMayChange() override { return true; }
};

class TVisGroep_Delete : public TRESTEntityWriter<TGroep, posDelete, TVisGroep_Finder> {
  NOTILO_REST_VISITOR(TVisGroep_Delete)
};
class TVisGroep_Update : public TRESTEntityWriter<TGroep, posUpdate, TVisGroep_Finder> {
  NOTILO_REST_VISITOR(TVisGroep_Update)
public:
  void MapObjectToRow(TJSONData& row) override;
};
class TVisGroep_Create : public TRESTEntityWriter<TGroep, posCreate, TVisGroep_Finder> {
  NOTILO_REST_VISITOR(TVisGroep_Create)
public:
  void MapObjectToRow(TJSONData& row) override;
};

// The group of the open gradebook with the ID, added when missing. A group
// made here before its own row was read is saved at once under a provisional
// description.
TGroep* FindOrAddReferencedGroep(int64_t id);

void RegisterGroepMappings();

}  // namespace notilo
