#pragma once
// Class-to-resource mapping: per class its attribute-to-column pairs under one
// table name (the REST resource), per collection class the class of its items.
// Classes are identified by their design name (ClassName()).
#include <string>
#include <vector>

namespace notilo {

class TtiObject;

struct TtiAttrColMap {
  std::string ClassName;
  std::string TableName;
  std::string AttrName;
  std::string ColName;
};

class TtiClassDBMappingMgr {
public:
  void RegisterMapping(const std::string& className, const std::string& tableName, const std::string& attrName,
                       const std::string& colName);
  template <class T>
  void RegisterMapping(const std::string& tableName, const std::string& attrName, const std::string& colName) {
    RegisterMapping(T::StaticClassName(), tableName, attrName, colName);
  }
  void RegisterCollection(const std::string& collectionClassName, const std::string& itemClassName);
  template <class TList, class TItem>
  void RegisterCollection() {
    RegisterCollection(TList::StaticClassName(), TItem::StaticClassName());
  }

  // The class's pairs in registration order (empty when not registered).
  std::vector<TtiAttrColMap> AttrColMaps(const std::string& className) const;
  // The table of the class's first pair; empty when it has none.
  std::string TableName(const std::string& className) const;
  bool IsCollection(const std::string& className) const;
  // The item class of the collection's first registration; empty when none.
  std::string CollectionItemClass(const std::string& className) const;
  // The maps a visitor uses for an object: those of the item class when the
  // object's class is a collection, else those of its own class.
  std::vector<TtiAttrColMap> AttrColMapsFor(const TtiObject& obj) const;
  // The table (REST resource) of AttrColMapsFor; empty when there is none.
  std::string ResourceFor(const TtiObject& obj) const;
  void Clear();

private:
  std::vector<TtiAttrColMap> maps_;
  std::vector<std::pair<std::string, std::string>> collections_;
};

}  // namespace notilo
