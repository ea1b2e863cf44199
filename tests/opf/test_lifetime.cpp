// What observers and subclasses of lists may rely on while objects are freed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "opf/tiobject.h"

namespace notilo {
namespace {

class TNamed : public TtiObject {
  NOTILO_TI_CLASS(TNamed, TtiObject)
public:
  explicit TNamed(std::string naam) : Naam(std::move(naam)) {}
  std::string Naam;
};

// Holds the names of the subjects it watches, the way a bridge to the windows
// does; a subject that reports itself freed is only dropped by its address.
class TBridge : public TtiObserver {
public:
  void Watch(TNamed* subject) {
    names_[subject] = subject->Naam;
    subject->AttachObserver(this);
  }
  void Update(TtiObject* subject, TNotifyOperation operation) override {
    if (operation != noFree) return;
    ++freed;
    names_.erase(subject);
  }
  std::map<const TtiObject*, std::string> Names() const { return names_; }
  int freed = 0;

private:
  std::map<const TtiObject*, std::string> names_;
};

TEST(Lifetime, ObserverDropsAFreedSubjectByItsAddressAndKeepsTheOthers) {
  auto bridge = std::make_unique<TBridge>();
  auto first = std::make_unique<TNamed>("eerste");
  TNamed second("tweede");
  bridge->Watch(first.get());
  bridge->Watch(&second);

  first.reset();
  EXPECT_EQ(bridge->freed, 1);
  EXPECT_EQ(bridge->Names(), (std::map<const TtiObject*, std::string>{{&second, "tweede"}}));
  EXPECT_EQ(second.ObserverCount(), 1);

  // The observer no longer refers to the freed subject: freeing it touches only the other.
  bridge.reset();
  EXPECT_EQ(second.ObserverCount(), 0);
}

// The subject tells its observers from its base destructor: what is left of it
// then is no longer the object that was watched, so an observer looks at nothing.
TEST(Lifetime, SubjectReportingItselfFreedIsNoLongerItsOwnClass) {
  struct TLooker : TtiObserver {
    void Update(TtiObject* subject, TNotifyOperation operation) override {
      if (operation != noFree) return;
      className = subject->ClassName();
      stillNamed = dynamic_cast<TNamed*>(subject) != nullptr;
    }
    std::string className;
    bool stillNamed = true;
  } looker;
  {
    TNamed subject("weg");
    subject.AttachObserver(&looker);
    EXPECT_STREQ(subject.ClassName(), "TNamed");
  }
  EXPECT_EQ(looker.className, "TtiObject");
  EXPECT_FALSE(looker.stillNamed);
}

// A list that extends Clear is cleared its own way through a reference to the base class.
TEST(Lifetime, ClearThroughTheBaseClassRunsTheSubclassClear) {
  struct TTrackedList : TtiObjectList {
    using TtiObjectList::TtiObjectList;
    void Clear() override {
      ++clears;
      TtiObjectList::Clear();
    }
    int clears = 0;
  } list;
  list.Add(std::make_unique<TNamed>("een"));
  TtiObjectList& base = list;
  base.Clear();
  EXPECT_EQ(list.clears, 1);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace notilo
