#pragma once
// Helpers shared by the model's source files.
#include <memory>
#include <string>

#include "core/mdlnotilo.h"
#include "opf/tipersistence.h"

namespace notilo {

namespace detail_model {

// Finds by OID, the ID written as decimal text.
template <class T>
inline T* FindInListByID(const TtiObjectList& list, int64_t id) {
  const std::string text = std::to_string(id);
  for (TtiObject* item : list)
    if (item->OID().AsString() == text) return static_cast<T*>(item);
  return nullptr;
}

// Runs the named group on a list in remote mode; false in local mode.
inline bool RunListRemote(const char* group, TtiObject* list, const std::string& connection, const std::string& layer) {
  if (!GRemoteMode) return false;
  GTIOPFManager().VisitorExecute(group, list, connection, layer);
  return true;
}

template <class T>
inline T* AddNewItem(TBaseObjectList& list, bool createNew) {
  auto item = std::make_unique<T>();
  if (createNew) item->InitNew();
  T* raw = item.get();
  list.Add(std::move(item));
  // Items of an owning list belong to the list's holder.
  if (list.Owner() != nullptr) raw->SetOwner(list.Owner());
  return raw;
}

// How many times a formula met itself while being worked out: a value found
// meanwhile depends on where the calculation started, so it is not kept.
uint64_t CalculationCyclesMet();
// How many values calculated columns have worked out: whether kept values served.
uint64_t CalculationsDone();

}  // namespace detail_model


}  // namespace notilo
