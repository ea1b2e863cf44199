#pragma once
// REST visitors of the points on "NotiloPunt", both kinds. The columns and
// pupils a point refers to must have been read before its row.
#include <memory_resource>
#include <optional>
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
  void PrepareRows(const TJSONRows& rows) override;
  void MapRowToObject(const TJSONRow& row) override;

private:
  struct TKeyHash {
    size_t operator()(const std::pair<const TLeerling*, const TBaseToets*>& k) const {
      return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
    }
  };
  // Lookups for the rows of one reply: the pupils and columns the rows name,
  // by ID the points of those pupils and columns, and the live point of a
  // pupil in a column. Their entries come from one pool, given back whole
  // with the next reply rather than one by one.
  struct TLookups {
    explicit TLookups(std::pmr::memory_resource* pool)
        : Leerlingen(pool), Toetsen(pool), Punten(pool), ByPupilAndColumn(pool) {}
    std::pmr::unordered_map<int64_t, TLeerling*> Leerlingen;
    std::pmr::unordered_map<int64_t, TBaseToets*> Toetsen;
    std::pmr::unordered_map<int64_t, TBasePunt*> Punten;
    std::pmr::unordered_map<std::pair<const TLeerling*, const TBaseToets*>, TBasePunt*, TKeyHash> ByPupilAndColumn;
  };
  std::pmr::monotonic_buffer_resource pool_;
  std::optional<TLookups> lookups_;
};

// The writers of a point find its row again by pupil and column: a pupil has
// one point per column.
class TVisPunt_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override;
  bool IsCreatedRow(const TJSONData& row) override;
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override;
};

// Shared by update and create; the update also sends "ID".
template <TPerObjectState State>
class TVisPunt_UpdateCreate : public TRESTEntityWriter<TBasePunt, State, TVisPunt_Finder> {
public:
  void MapObjectToRow(TJSONData& row) override;
};

class TVisPunt_Delete : public TRESTEntityWriter<TBasePunt, posDelete, TVisPunt_Finder> {
  NOTILO_REST_VISITOR(TVisPunt_Delete)
};
class TVisPunt_Update : public TVisPunt_UpdateCreate<posUpdate> {
  NOTILO_REST_VISITOR(TVisPunt_Update)
};
class TVisPunt_Create : public TVisPunt_UpdateCreate<posCreate> {
  NOTILO_REST_VISITOR(TVisPunt_Create)
};

// The point's row as the writers send it.
void PuntToRow(TBasePunt& punt, int64_t notiloID, TJSONData& row);
// The copy of one row into a point (its value, code and comment).
void RowToPunt(const TJSONRow& row, TBasePunt& punt);

void RegisterPuntMappings();

}  // namespace notilo
