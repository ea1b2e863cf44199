#pragma once
// REST visitors of the test columns on "notilotoets", both kinds. A read
// returns every column of the gradebook; a new one is filed under its group.
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/mdlnotilo_toets.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisToets_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisToets_ReadList)
public:
  bool AcceptVisitor() override { return AcceptClassInState<TBaseToetsList>({posEmpty}); }
  std::string GetQueryParams() override { return NotiloQuery(*this); }
  void PrepareRows(const TJSONRows& rows) override;
  void MapRowToObject(const TJSONRow& row) override;
  void FinishRows() override;

private:
  // Every column of the gradebook by ID, the first in group order as a search would find it.
  std::unordered_map<int64_t, TBaseToets*> toetsen_;
  // Columns whose next column was not read yet, with that column's ID.
  std::vector<std::pair<TIngaveToets*, int64_t>> volgende_;
};

// The writers of a column find its row again by its group, subject and code.
class TVisToets_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override { return NotiloQuery(*this); }
  bool IsCreatedRow(const TJSONData& row) override;
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override;
  bool KeysMayChange() override { return true; }
};

template <TPerObjectState State>
class TVisToets_Writer : public TRESTEntityWriter<TBaseToets, State, TVisToets_Finder> {
public:
  void MapObjectToRow(TJSONData& row) override;
};

class TVisToets_Delete : public TRESTEntityWriter<TBaseToets, posDelete, TVisToets_Finder> {
  NOTILO_REST_VISITOR(TVisToets_Delete)
};
class TVisToets_Update : public TVisToets_Writer<posUpdate> {
  NOTILO_REST_VISITOR(TVisToets_Update)
};
class TVisToets_Create : public TVisToets_Writer<posCreate> {
  NOTILO_REST_VISITOR(TVisToets_Create)
};

// "vtNumerical"... by name; vtUnknown for any other text.
TValueType StrToValueType(const std::string& text);
// The test's row as the writers send it; "NotiloID" when notiloID is given.
void ToetsToRow(const TBaseToets& toets, TJSONData& row, const int64_t* notiloID);

void RegisterToetsMappings();

}  // namespace notilo
