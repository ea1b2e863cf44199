#pragma once
// REST visitors of the sources on "notilobron". A source belongs to the
// group, subject or calculated column whose list holds it ("Source"); each
// list keeps only the subtypes it allows.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisBron_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisBron_ReadList)
public:
  bool AcceptVisitor() override;
  std::string GetQueryParams() override;
  void MapRowToObject(const TJSONData& row) override;
};

// The writers of a source find its row again among its owner's sources by
// kind, external ID and code.
class TVisBron_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override;
  bool IsCreatedRow(const TJSONData& row) override;
};

template <TPerObjectState State>
class TVisBron_Writer : public TRESTEntityWriter<TBron, State, TVisBron_Finder> {
public:
  void MapObjectToRow(TJSONData& row) override;
};

class TVisBron_Delete : public TRESTEntityWriter<TBron, posDelete, TVisBron_Finder> {
  NOTILO_REST_VISITOR(TVisBron_Delete)
};
class TVisBron_Update : public TVisBron_Writer<posUpdate> {
  NOTILO_REST_VISITOR(TVisBron_Update)
};
class TVisBron_Create : public TVisBron_Writer<posCreate> {
  NOTILO_REST_VISITOR(TVisBron_Create)
};

// The value named, or false when the text names none.
bool TryStrToBronType(const std::string& text, TBronType& value);
bool TryStrToBronSubType(const std::string& text, TBronSubType& value);
// The group, subject or column whose list holds the source.
TtiObject* BronOwner(const TBron& bron);

void RegisterBronMappings();

}  // namespace notilo
