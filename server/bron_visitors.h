#pragma once
// REST visitors of the sources on "notilobron". A source belongs to the
// group, subject or calculated column whose list holds it ("Source"); each
// list keeps only the subtypes it allows.
#include <utility>
#include <vector>

#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

// The period and subject-part sources of a calculated column come from one
// and the same request (both are the column's sources): when both lists are
// still unread, one read fills both and the second list counts as read.
class TVisBron_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisBron_ReadList)
public:
  bool AcceptVisitor() override;
  std::string GetQueryParams() override;
  void DoExecute(TRESTConnection& connection) override;
  void MapRowToObject(const TJSONRow& row) override;
  void Final(TtiObject* obj) override;

private:
  // The unread list that shares the visited list's request, or none.
  TBronList* sibling_ = nullptr;
  // Lists filled by another list's read in this run, with that list.
  std::vector<std::pair<TBronList*, TBronList*>> shared_;
};

// The writers of a source find its row again among its owner's sources by
// kind, external ID and code.
class TVisBron_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override;
  bool IsCreatedRow(const TJSONData& row) override;
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override;
  bool KeysMayChange() override { return true; }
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
