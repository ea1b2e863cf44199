#pragma once
// REST visitors of the gradebook's own record on "notilo". The gradebook's
// name and school year come from the configuration's entry and its settings
// from the configuration visitors, so the reader reads nothing.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisNotilo_Read : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisNotilo_Read)
public:
  bool AcceptVisitor() override { return LogAcceptance(false); }
  void MapRowToObject(const TJSONRow& row) override { (void)row; }
};

// The record itself carries nothing the gradebook object writes: "{}".
class TVisNotilo_Delete : public TRESTEntityWriter<TNotilo, posDelete> {
  NOTILO_REST_VISITOR(TVisNotilo_Delete)
};
class TVisNotilo_Update : public TRESTEntityWriter<TNotilo, posUpdate> {
  NOTILO_REST_VISITOR(TVisNotilo_Update)
};
class TVisNotilo_Create : public TRESTEntityWriter<TNotilo, posCreate> {
  NOTILO_REST_VISITOR(TVisNotilo_Create)
};

void RegisterNotiloMappings();

}  // namespace notilo
