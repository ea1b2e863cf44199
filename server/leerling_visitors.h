#pragma once
// REST visitors of the pupils on "notilopersoon": the gradebook's pupils and
// the search of one pupil by the administration's number. Pupils are never written.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisLeerling_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisLeerling_ReadList)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TLeerlingList>({posEmpty}); }
  std::string GetQueryParams() override { return NotiloQuery(*this); }
  void PrepareRows(const TJSONRows& rows) override;
  void MapRowToObject(const TJSONRow& row) override;

private:
  TRowIndex<TLeerling> leerlingen_;
};

// The pupil stays unclean when the service does not know it.
class TVisLeerling_SearchLLID : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisLeerling_SearchLLID)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TLeerling>({posEmpty, posPK}); }
  std::string GetQueryParams() override;
  void MapRowToObject(const TJSONRow& row) override;
};

void RegisterLeerlingMappings();

}  // namespace notilo
