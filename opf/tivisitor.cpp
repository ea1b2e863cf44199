#include "opf/tivisitor.h"

#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "base/textutil.h"

namespace notilo {

namespace {

// The objects one walk has reached: open addressing on the pointer, so marking
// an object allocates nothing; reused by every visitor of a group.
class TSeenSet {
public:
  // False when the object was already in the set.
  bool Insert(const TtiObject* obj) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Slot(obj);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == obj) return false;
      if (slots_[i] == nullptr) {
        slots_[i] = obj;
        ++count_;
        return true;
      }
    }
  }
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), nullptr);
    count_ = 0;
  }

private:
  size_t Slot(const TtiObject* obj) const {
    return (reinterpret_cast<uintptr_t>(obj) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<const TtiObject*> old(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
    old.swap(slots_);
    count_ = 0;
    for (const TtiObject* obj : old)
      if (obj != nullptr) Insert(obj);
  }
  std::vector<const TtiObject*> slots_;
  size_t count_ = 0;
};

template <class F>
void walk(TtiObject* obj, TSeenSet& seen, F& fn) {
  if (!seen.Insert(obj)) return;
  fn(obj);
  obj->ForEachOwned([&](TtiObject* child) { walk(child, seen, fn); });
}

template <class F>
void walkTree(TtiObject* root, TSeenSet& seen, F&& fn) {
  if (root == nullptr) return;
  seen.Clear();
  walk(root, seen, fn);
}

}  // namespace

void tiWalkObjectTree(TtiObject* root, const std::function<void(TtiObject*)>& fn) {
  TSeenSet seen;
  walkTree(root, seen, fn);
}

std::unique_ptr<TtiVisitorController> TtiVisitor::CreateVisitorController() const {
  return std::make_unique<TtiVisitorController>();
}

bool TtiVisitor::Terminated() const { return manager_ != nullptr && manager_->Terminated(); }

const TtiVisitorManager::Group* TtiVisitorManager::find(const std::string& groupName) const {
  for (const Group& g : groups_)
    if (SameText(g.name, groupName)) return &g;
  return nullptr;
}

void TtiVisitorManager::RegisterVisitor(const std::string& groupName, TtiVisitorFactory factory) {
  for (Group& g : groups_) {
    if (SameText(g.name, groupName)) {
      g.factories.push_back(std::move(factory));
      return;
    }
  }
  groups_.push_back({groupName, {std::move(factory)}});
}

void TtiVisitorManager::UnRegisterVisitors(const std::string& groupName) {
  std::erase_if(groups_, [&](const Group& g) { return SameText(g.name, groupName); });
}

bool TtiVisitorManager::GroupExists(const std::string& groupName) const { return find(groupName) != nullptr; }

int TtiVisitorManager::VisitorCount(const std::string& groupName) const {
  const Group* g = find(groupName);
  return g ? static_cast<int>(g->factories.size()) : 0;
}

void TtiVisitorManager::Execute(const std::string& groupName, TtiObject* visited, const std::string& connectionName,
                                const std::string& layerName) {
  const Group* group = find(groupName);
  if (group == nullptr || group->factories.empty())
    throw EtiOPFException(
        Format("Attempt to execute visitors for an unknown visitor group \"%s\"", groupName.c_str()));

  // The factories are copied: a visitor may register groups while it runs.
  const std::vector<TtiVisitorFactory> factories = group->factories;
  std::vector<std::unique_ptr<TtiVisitor>> visitors;
  visitors.reserve(factories.size());
  for (const auto& make : factories) {
    visitors.push_back(make());
    TtiVisitor& v = *visitors.back();
    v.connectionName_ = connectionName;
    v.layerName_ = layerName;
    v.manager_ = this;
  }
  std::unique_ptr<TtiVisitorController> controller = visitors.front()->CreateVisitorController();
  controller->ConnectionName = connectionName;
  controller->LayerName = layerName;

  try {
    controller->BeforeExecuteVisitorGroup();
    TtiTouchedByVisitorList touched;
    TSeenSet seen;
    for (auto& visitor : visitors) {
      if (terminated_) break;
      walkTree(visited, seen, [&](TtiObject* obj) {
        if (terminated_) return;
        visitor->SetVisited(obj);
        if (!visitor->AcceptVisitor()) return;
        visitor->Execute(obj);
        touched.push_back({visitor.get(), obj});
      });
    }
    controller->AfterExecuteVisitorGroup(touched);
  } catch (...) {
    try {
      controller->AfterExecuteVisitorGroupError();
    } catch (...) {
      // The group's own failure is the one the caller must see.
    }
    throw;
  }
}

}  // namespace notilo
