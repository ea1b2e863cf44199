#pragma once
// REST visitors of the points on "NotiloPunt", both kinds. The columns and
// pupils a point refers to must have been read before its row.
#include <unordered_map>
#include <unordered_set>

#include "core/mdlnotilo_toets.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisPunt_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisPunt_ReadList)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TBasePuntList>({posEmpty}); }
  std::string GetQueryParams() override;
  void DoExecute(TRESTConnection& connection) override;
  void MapRowToObject(const TJSONData& row) override;

private:
  // Lookups by ID for the rows of one reply, built once per visited list.
  std::unordered_map<int64_t, TLeerling*> leerlingen_;
  std::unordered_map<int64_t, TBaseToets*> toetsen_;
  std::unordered_map<int64_t, TBasePunt*> punten_;
  std::unordered_set<const TtiObject*> inVisited_;
};

// Shared by update and create; the update also sends "ID".
template <TPerObjectState State>
class TVisPunt_UpdateCreate : public TRESTEntityWriter<TBasePunt, State> {
public:
  void MapObjectToRow(TJSONData& row) override;
};

class TVisPunt_Delete : public TRESTEntityWriter<TBasePunt, posDelete> {
  NOTILO_REST_VISITOR(TVisPunt_Delete)
};
class TVisPunt_Update : public TVisPunt_UpdateCreate<posUpdate> {
  NOTILO_REST_VISITOR(TVisPunt_Update)
};
class TVisPunt_Create : public TVisPunt_UpdateCreate<posCreate> {
  NOTILO_REST_VISITOR(TVisPunt_Create)
};

// The point's row as the writers send it.
void PuntToRow(TBasePunt& punt, int notiloID, TJSONData& row);
// The copy of one row into a point (its value, code and comment).
void RowToPunt(const TJSONData& row, TBasePunt& punt);

void RegisterPuntMappings();

}  // namespace notilo
