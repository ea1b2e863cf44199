#pragma once
// REST visitors of the subjects on "notilovak". A read returns every subject
// of the gradebook and files each under its own group.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisVak_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisVak_ReadList)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TVakList>({posEmpty}); }
  std::string GetQueryParams() override { return NotiloQuery(*this); }
  void MapRowToObject(const TJSONRow& row) override;
};

// The writers of a subject find its row again by its group and code.
class TVisVak_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override { return NotiloQuery(*this); }
  bool IsCreatedRow(const TJSONData& row) override;
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override;
  bool KeysMayChange() override { return true; }
};

template <TPerObjectState State>
class TVisVak_Writer : public TRESTEntityWriter<TVak, State, TVisVak_Finder> {
public:
  void MapObjectToRow(TJSONData& row) override;
};

class TVisVak_Delete : public TRESTEntityWriter<TVak, posDelete, TVisVak_Finder> {
  NOTILO_REST_VISITOR(TVisVak_Delete)
};
class TVisVak_Update : public TVisVak_Writer<posUpdate> {
  NOTILO_REST_VISITOR(TVisVak_Update)
};
class TVisVak_Create : public TVisVak_Writer<posCreate> {
  NOTILO_REST_VISITOR(TVisVak_Create)
};

// The OID of an object as a 64-bit number, 0 without object or number.
int64_t OIDAsInt64(const TtiObject* obj);

void RegisterVakMappings();

}  // namespace notilo
