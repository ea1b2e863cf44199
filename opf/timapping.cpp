/*
 * Stores object-to-table mappings as a flat list of (class, table, attribute, column) rows and a
 * list of (collection class, item class) pairs, and searches both from the start. For an object
 * whose class is registered as a collection, the mappings and the table come from its item class;
 * otherwise they come from its own class. Clear empties both lists.
 */
#include "opf/timapping.h"

#include "opf/tiobject.h"

namespace notilo {

void TtiClassDBMappingMgr::RegisterMapping(const std::string& className, const std::string& tableName,
                                           const std::string& attrName, const std::string& colName) {
  // Duplicates are not merged; registering the same row twice makes AttrColMaps return it twice.
  maps_.push_back({className, tableName, attrName, colName});
}

void TtiClassDBMappingMgr::RegisterCollection(const std::string& collectionClassName,
                                              const std::string& itemClassName) {
  collections_.emplace_back(collectionClassName, itemClassName);
}

std::vector<TtiAttrColMap> TtiClassDBMappingMgr::AttrColMaps(const std::string& className) const {
  std::vector<TtiAttrColMap> out;
  for (const auto& m : maps_)
    if (m.ClassName == className) out.push_back(m);
  return out;
}

std::string TtiClassDBMappingMgr::TableName(const std::string& className) const {
  for (const auto& m : maps_)
    if (m.ClassName == className) return m.TableName;
  return {};
}

bool TtiClassDBMappingMgr::IsCollection(const std::string& className) const {
  for (const auto& c : collections_)
    if (c.first == className) return true;
  return false;
}

std::string TtiClassDBMappingMgr::CollectionItemClass(const std::string& className) const {
  for (const auto& c : collections_)
    if (c.first == className) return c.second;
  return {};
}

std::vector<TtiAttrColMap> TtiClassDBMappingMgr::AttrColMapsFor(const TtiObject& obj) const {
  const std::string className = obj.ClassName();
  // A collection class whose item class has no rows yields an empty list.
  if (IsCollection(className)) return AttrColMaps(CollectionItemClass(className));
  return AttrColMaps(className);
}

std::string TtiClassDBMappingMgr::ResourceFor(const TtiObject& obj) const {
  const std::string className = obj.ClassName();
  if (IsCollection(className)) return TableName(CollectionItemClass(className));
  return TableName(className);
}

void TtiClassDBMappingMgr::Clear() {
  maps_.clear();
  collections_.clear();
}

}  // namespace notilo
