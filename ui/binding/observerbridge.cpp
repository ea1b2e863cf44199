/*
 * Holds the observed containers and items as two sets. One object may be in both sets, and it is
 * detached only when it leaves both. Update turns notifications into signals. noFree removes the
 * object from both sets before emitting its freed signals. Any other operation on a container
 * emits containerChanged. noChanged on an item that is no container emits itemChanged.
 */
#include "ui/binding/observerbridge.h"

#include <algorithm>

namespace notilo {

TObserverBridge::TObserverBridge(QObject* parent) : QObject(parent) {}

TObserverBridge::~TObserverBridge() { DetachAll(); }

void TObserverBridge::SetContainers(const std::vector<TtiObject*>& containers) {
  std::unordered_set<TtiObject*> next(containers.begin(), containers.end());
  // Null entries are dropped.
  next.erase(nullptr);
  for (TtiObject* c : containers_)
    if (next.count(c) == 0 && items_.count(c) == 0) c->DetachObserver(this);
  for (TtiObject* c : next) c->AttachObserver(this);
  containers_ = std::move(next);
}

void TObserverBridge::SetItems(const std::vector<TtiObject*>& items) {
  std::unordered_set<TtiObject*> next(items.begin(), items.end());
  next.erase(nullptr);
  for (TtiObject* i : items_)
    if (next.count(i) == 0 && containers_.count(i) == 0) i->DetachObserver(this);
  for (TtiObject* i : next) i->AttachObserver(this);
  items_ = std::move(next);
}

void TObserverBridge::AddItem(TtiObject* item) {
  // A null or already held item attaches nothing.
  if (item == nullptr || !items_.insert(item).second) return;
  item->AttachObserver(this);
}

void TObserverBridge::DetachAll() {
  for (TtiObject* c : containers_) c->DetachObserver(this);
  for (TtiObject* i : items_) i->DetachObserver(this);
  containers_.clear();
  items_.clear();
}

void TObserverBridge::Update(TtiObject* subject, TNotifyOperation operation) {
  const bool container = containers_.count(subject) != 0;
  const bool item = items_.count(subject) != 0;
  if (operation == noFree) {
    // Forgotten first: nobody asks the bridge to detach from a freed object.
    containers_.erase(subject);
    items_.erase(subject);
    if (container) emit containerFreed(subject);
    if (item) emit itemFreed(subject);
    return;
  }
  // An object that is both container and item gets only containerChanged.
  if (container)
    emit containerChanged(subject);
  else if (item && operation == noChanged)
    emit itemChanged(subject);
}

}  // namespace notilo
