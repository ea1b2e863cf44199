#include "opf/tivisitor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/format.h"
#include "base/textutil.h"

namespace notilo {

// The walk marks each object it reaches in the object itself: no look-up, and
// the object is in hand anyway.
class TtiWalkMarks {
public:
  // False when the walk had reached the object already.
  static bool Mark(TtiObject& obj, uint64_t walk) {
    if (obj.walkMark_ == walk) return false;
    obj.walkMark_ = walk;
    return true;
  }
};

namespace {

// The objects one walk has reached: open addressing on the pointer, so marking
// an object allocates nothing; reused by every walk of a group. A slot counts
// only when it holds the current walk's number, so starting a walk clears nothing.
class TSeenSet {
public:
  // False when the object was already in the set.
  bool Insert(const TtiObject* obj) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Slot(obj);; i = (i + 1) & (slots_.size() - 1)) {
      TSlot& slot = slots_[i];
      if (slot.walk != walk_) {
        slot = {obj, walk_};
        ++count_;
        return true;
      }
      if (slot.obj == obj) return false;
    }
  }
  void Clear() {
    count_ = 0;
    if (++walk_ != 0) return;
    // The walk numbers went round: slots of long ago must not count again.
    std::fill(slots_.begin(), slots_.end(), TSlot{});
    walk_ = 1;
  }

private:
  struct TSlot {
    const TtiObject* obj = nullptr;
    uint32_t walk = 0;
  };
  size_t Slot(const TtiObject* obj) const {
    return (reinterpret_cast<uintptr_t>(obj) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<TSlot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const TSlot& slot : old)
      if (slot.walk == walk_) Insert(slot.obj);
  }
  std::vector<TSlot> slots_;
  size_t count_ = 0;
  uint32_t walk_ = 1;
};

template <class F>
void walk(TtiObject* obj, TSeenSet& seen, F& fn) {
  if (!seen.Insert(obj)) return;
  fn(obj);
  obj->ForEachOwned([&](TtiObject* child) { walk(child, seen, fn); });
}

template <class F>
void walkMarked(TtiObject* obj, uint64_t walkNumber, F& fn) {
  if (!TtiWalkMarks::Mark(*obj, walkNumber)) return;
  fn(obj);
  obj->ForEachOwned([&](TtiObject* child) { walkMarked(child, walkNumber, fn); });
}

std::atomic<uint64_t> gLastWalk{0};
// A walk with marks is under way on this thread.
thread_local bool gMarking = false;

// The outermost walk marks the objects. A walk started from inside another
// one (by a visitor's Execute) keeps a set of its own, so that it leaves the
// outer walk's marks alone.
template <class F>
void walkTree(TtiObject* root, TSeenSet& seen, F&& fn) {
  if (root == nullptr) return;
  if (gMarking) {
    seen.Clear();
    walk(root, seen, fn);
    return;
  }
  gMarking = true;
  struct TEnd {
    ~TEnd() { gMarking = false; }
  } end;
  walkMarked(root, ++gLastWalk, fn);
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
    // The objects of the last walk in walking order, with the state each had.
    // Only an Execute changes the tree, so after a visitor that executed
    // nothing the next one visits the same objects, in those states, without
    // walking again.
    struct TWalked {
      TtiObject* obj;
      TPerObjectState state;
    };
    std::vector<TWalked> walked;
    bool walkedHolds = false;
    for (auto& visitor : visitors) {
      if (terminated_) break;
      const size_t touchedBefore = touched.size();
      const uint32_t states = visitor->AcceptedStates();
      const auto visit = [&](TtiObject* obj, TPerObjectState state) {
        if (terminated_ || (states >> state & 1u) == 0) return;
        visitor->SetVisited(obj);
        if (!visitor->AcceptVisitor()) return;
        visitor->Execute(obj);
        touched.push_back({visitor.get(), obj});
      };
      if (walkedHolds) {
        for (const TWalked& w : walked) visit(w.obj, w.state);
      } else {
        walked.clear();
        walkTree(visited, seen, [&](TtiObject* obj) {
          walked.push_back({obj, obj->ObjectState()});
          visit(obj, obj->ObjectState());
        });
      }
      walkedHolds = touched.size() == touchedBefore;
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
