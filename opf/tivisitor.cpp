#include "opf/tivisitor.h"

#include <unordered_set>

#include "base/format.h"
#include "base/textutil.h"

namespace notilo {

namespace {

void walk(TtiObject* obj, std::unordered_set<const TtiObject*>& seen, const std::function<void(TtiObject*)>& fn) {
  if (!seen.insert(obj).second) return;
  fn(obj);
  obj->ForEachOwned([&](TtiObject* child) { walk(child, seen, fn); });
}

}  // namespace

void tiWalkObjectTree(TtiObject* root, const std::function<void(TtiObject*)>& fn) {
  if (root == nullptr) return;
  std::unordered_set<const TtiObject*> seen;
  walk(root, seen, fn);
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
    for (auto& visitor : visitors) {
      if (terminated_) break;
      tiWalkObjectTree(visited, [&](TtiObject* obj) {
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
