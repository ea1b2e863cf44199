#pragma once
// REST visitors of the gradebook's settings, which share the record of the
// gradebook on "notilo": the configuration's OID is the gradebook's ID.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisConfiguratie_Read : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisConfiguratie_Read)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TConfiguratie>({posEmpty, posPK}); }
  std::string GetQueryParams() override;
  void MapRowToObject(const TJSONRow& row) override;
};

// "Naam", "LeerlingSort" and "Rowheight": a changed row height is kept too.
// The settings of a gradebook with a server ID are its own record: they are
// written with a PUT of that ID whatever state and OID they had, so a missing
// settings row never makes a second gradebook.
template <TPerObjectState State>
class TVisConfiguratie_Writer : public TRESTEntityWriter<TConfiguratie, State> {
public:
  void DoExecute(TRESTConnection& connection) override;
  void MapObjectToRow(TJSONData& row) override;
};

class TVisConfiguratie_Delete : public TRESTEntityWriter<TConfiguratie, posDelete> {
  NOTILO_REST_VISITOR(TVisConfiguratie_Delete)
};
class TVisConfiguratie_Update : public TVisConfiguratie_Writer<posUpdate> {
  NOTILO_REST_VISITOR(TVisConfiguratie_Update)
};
class TVisConfiguratie_Create : public TVisConfiguratie_Writer<posCreate> {
  NOTILO_REST_VISITOR(TVisConfiguratie_Create)
};

// The settings row of a configuration as the writers send it.
void ConfiguratieToRow(const TConfiguratie& configuratie, TJSONData& row);

void RegisterConfiguratieMappings();

}  // namespace notilo
