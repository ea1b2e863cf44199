#include "opf/tivisitor.h"

#include <algorithm>
#include <array>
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

// A walk of one tree in walking order, and its objects sorted by the state
// they were in: the visitors of the next groups over the tree go by it while
// the tree keeps its shape, and ask only the objects in the states they take.
class TtiRecordedWalk {
public:
  explicit TtiRecordedWalk(TtiObject* root) : root_(root), shape_(tiStructureVersion()) {}
  // Called with each object as the walk reaches it.
  void Add(TtiObject* obj) { objects_.push_back(obj); }
  // Once the walk is done: a walk the tree changed under holds nothing.
  void Done() {
    if (shape_ != tiStructureVersion()) root_ = nullptr;
  }
  bool Holds(const TtiObject* root) const { return root == root_ && shape_ == tiStructureVersion(); }
  const std::vector<TtiObject*>& Objects() const { return objects_; }

  // The positions, from `from` on, of the objects in one of the states, in
  // walking order. They may include objects that have left those states since.
  std::vector<uint32_t> Positions(uint32_t states, uint32_t from) {
    if (!SortedFor(states)) sortByState();
    std::vector<uint32_t> out;
    int lists = 0;
    for (size_t s = 0; s < kStates; ++s) {
      if ((states >> s & 1u) == 0 || inState_[s].empty()) continue;
      const std::vector<uint32_t>& at = inState_[s];
      out.insert(out.end(), std::lower_bound(at.begin(), at.end(), from), at.end());
      ++lists;
    }
    if (lists > 1) std::sort(out.begin(), out.end());
    return out;
  }
  // No object went into one of the states since the objects were sorted.
  bool SortedFor(uint32_t states) const {
    if (!sorted_) return false;
    for (size_t s = 0; s < kStates; ++s)
      if ((states >> s & 1u) != 0 && entries_[s] != tiStateEntries(static_cast<TPerObjectState>(s))) return false;
    return true;
  }

private:
  static constexpr size_t kStates = posLoading + 1;
  void sortByState() {
    for (size_t s = 0; s < kStates; ++s) {
      entries_[s] = tiStateEntries(static_cast<TPerObjectState>(s));
      inState_[s].clear();
    }
    for (uint32_t i = 0; i < objects_.size(); ++i) inState_[objects_[i]->ObjectState()].push_back(i);
    sorted_ = true;
  }

  TtiObject* root_;
  uint64_t shape_;
  std::vector<TtiObject*> objects_;
  std::array<std::vector<uint32_t>, kStates> inState_;
  std::array<uint64_t, kStates> entries_{};
  bool sorted_ = false;
};

namespace {

// Walks the tree, giving each object to `each`, and records the walk.
template <class F>
std::unique_ptr<TtiRecordedWalk> walkAndRecord(TtiObject* root, TSeenSet& seen, F&& each) {
  auto walk = std::make_unique<TtiRecordedWalk>(root);
  walkTree(root, seen, [&](TtiObject* obj) {
    walk->Add(obj);
    each(obj);
  });
  walk->Done();
  return walk;
}

// One visitor's pass: the objects of the tree in walking order, each given to
// `visit` (true when the visitor executed it), as a walk of the tree at that
// moment would reach them. Goes by `walk` while it holds and leaves there the
// walk to go by next. `executed` are the objects the visitor executed so far.
template <class F>
void visitTree(TtiObject* root, uint32_t states, std::unique_ptr<TtiRecordedWalk>& walk, TSeenSet& seen,
               const TtiTouchedByVisitorList& touched, size_t executedFrom, F& visit) {
  if (!walk || !walk->Holds(root)) {
    walk = walkAndRecord(root, seen, visit);
    return;
  }
  // An Execute changed the tree's shape: the rest of the pass walks the tree
  // as it is now, leaving out what the visitor executed already.
  const auto walkTheRest = [&] {
    TSeenSet done;
    for (size_t i = executedFrom; i < touched.size(); ++i) done.Insert(touched[i].Visited);
    walk = walkAndRecord(root, seen, [&](TtiObject* obj) {
      if (done.Insert(obj)) visit(obj);
    });
  };
  const std::vector<TtiObject*>& objects = walk->Objects();
  if (states == TtiVisitor::kAnyState) {
    for (size_t i = 0; i < objects.size(); ++i)
      if (visit(objects[i]) && !walk->Holds(root)) return walkTheRest();
    return;
  }
  std::vector<uint32_t> positions = walk->Positions(states, 0);
  for (size_t k = 0; k < positions.size(); ++k) {
    const uint32_t at = positions[k];
    if (!visit(objects[at])) continue;
    if (!walk->Holds(root)) return walkTheRest();
    // Another object went into a state the visitor takes: the later ones are looked up again.
    if (!walk->SortedFor(states)) {
      positions = walk->Positions(states, at + 1);
      k = static_cast<size_t>(-1);
    }
  }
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

TtiVisitorManager::TtiVisitorManager() = default;
TtiVisitorManager::~TtiVisitorManager() = default;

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
    // A group run from inside this one (by an Execute) goes by a walk of its own.
    std::unique_ptr<TtiRecordedWalk> walk = std::move(recorded_);
    for (auto& visitor : visitors) {
      if (terminated_) break;
      const uint32_t states = visitor->AcceptedStates();
      // No object anywhere is in a state the visitor takes: there is nothing to ask.
      if (states != TtiVisitor::kAnyState && !tiAnyObjectInStates(states)) continue;
      const auto visit = [&](TtiObject* obj) {
        if (terminated_ || (states >> obj->ObjectState() & 1u) == 0) return false;
        visitor->SetVisited(obj);
        if (!visitor->AcceptVisitor()) return false;
        visitor->Execute(obj);
        touched.push_back({visitor.get(), obj});
        return true;
      };
      visitTree(visited, states, walk, seen, touched, touched.size(), visit);
    }
    recorded_ = std::move(walk);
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
