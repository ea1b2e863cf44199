#pragma once
// Visitors and the visitor manager: named groups of visitor classes, run one
// class at a time over a whole object tree, with a controller that settles the
// outcome after the group.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "opf/tiobject.h"

namespace notilo {

class TtiVisitor;
class TtiVisitorManager;
class TtiRecordedWalk;

// Every object of the tree once, owner before owned: object-valued properties
// in declaration order, then list items in list order. Lists are walked by
// index, so items added while the walk runs are visited as well.
void tiWalkObjectTree(TtiObject* root, const std::function<void(TtiObject*)>& fn);

struct TtiTouchedByVisitor {
  TtiVisitor* Visitor;
  TtiObject* Visited;
};
using TtiTouchedByVisitorList = std::vector<TtiTouchedByVisitor>;

// Attached to one group run; chosen by the group's first visitor.
class TtiVisitorController {
public:
  virtual ~TtiVisitorController() = default;
  virtual void BeforeExecuteVisitorGroup() {}
  // After the whole group succeeded: every accepted (visitor, object) pair in
  // the order they were executed.
  virtual void AfterExecuteVisitorGroup(const TtiTouchedByVisitorList& touched) { (void)touched; }
  // After the group failed; the failure is passed on to the caller afterwards.
  virtual void AfterExecuteVisitorGroupError() {}

  std::string ConnectionName;
  std::string LayerName;
};

// The manager gives each walked object to SetVisited, asks AcceptVisitor and
// calls Execute only for the accepted ones. SetVisited and AcceptVisitor only
// look: the object tree changes only through Execute.
class TtiVisitor {
public:
  static constexpr const char* StaticClassName() { return "TtiVisitor"; }
  static constexpr uint32_t kAnyState = ~0u;
  TtiVisitor() = default;
  TtiVisitor(const TtiVisitor&) = delete;
  TtiVisitor& operator=(const TtiVisitor&) = delete;
  virtual ~TtiVisitor() = default;

  virtual const char* ClassName() const { return "TtiVisitor"; }
  virtual bool AcceptVisitor() { return true; }
  // The object states this visitor can accept, one bit per state (1 << posUpdate),
  // when its acceptance test has no effect besides its answer: the manager then
  // passes objects in other states by without asking. kAnyState: ask about every object.
  virtual uint32_t AcceptedStates() const { return kAnyState; }
  virtual void Execute(TtiObject* visited) { (void)visited; }
  virtual std::unique_ptr<TtiVisitorController> CreateVisitorController() const;

  TtiObject* Visited() const { return visited_; }
  virtual void SetVisited(TtiObject* visited) { visited_ = visited; }
  const std::string& ConnectionName() const { return connectionName_; }
  const std::string& LayerName() const { return layerName_; }
  // True once the manager running this visitor was told to terminate.
  bool Terminated() const;

private:
  friend class TtiVisitorManager;
  TtiObject* visited_ = nullptr;
  std::string connectionName_;
  std::string layerName_;
  const TtiVisitorManager* manager_ = nullptr;
};

using TtiVisitorFactory = std::function<std::unique_ptr<TtiVisitor>()>;

class TtiVisitorManager {
public:
  TtiVisitorManager();
  ~TtiVisitorManager();
  TtiVisitorManager(const TtiVisitorManager&) = delete;
  TtiVisitorManager& operator=(const TtiVisitorManager&) = delete;

  // Appends a visitor class to the group (names compare ignoring case).
  void RegisterVisitor(const std::string& groupName, TtiVisitorFactory factory);
  template <class T>
  void RegisterVisitor(const std::string& groupName) {
    RegisterVisitor(groupName, [] { return std::unique_ptr<TtiVisitor>(std::make_unique<T>()); });
  }
  void UnRegisterVisitors(const std::string& groupName);
  bool GroupExists(const std::string& groupName) const;
  // Number of visitor classes registered under the group (0 when unknown).
  int VisitorCount(const std::string& groupName) const;

  // Runs every visitor class of the group, in registration order, over the
  // visited object and all it owns. Unknown group: EtiOPFException "Attempt to
  // execute visitors for an unknown visitor group "%s"". Any failure runs the
  // controller's error hook and is then passed on unchanged.
  void Execute(const std::string& groupName, TtiObject* visited, const std::string& connectionName = "",
               const std::string& layerName = "");

  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

private:
  struct Group {
    std::string name;
    std::vector<TtiVisitorFactory> factories;
  };
  const Group* find(const std::string& groupName) const;

  std::vector<Group> groups_;
  bool terminated_ = false;
  // The last walk of a group's tree: the visitors of the next groups over the
  // same tree go by it while the tree keeps its shape.
  std::unique_ptr<TtiRecordedWalk> recorded_;
};

}  // namespace notilo
