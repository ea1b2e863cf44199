#pragma once
// The stored copies of the objects an editing dialog may save, and the way
// back when the teacher takes the edits back (Annuleren): every object goes
// back by what the store said of its saves. What the store may hold otherwise
// is sent at once; what cannot be sent is shown with the save-failure box and
// stays marked for the next save, so closing the gradebook asks.
//
// A dialog that saves on OK keeps a copy of every object it may save here
// (coMadeHere for an object it made) and never sets an object's state itself.
#include <memory>
#include <string>
#include <vector>

#include "core/baseopf.h"
#include "core/storedcopy.h"

namespace notilo {

class TEditCopies {
public:
  // A copy through the object's generic memento; `name` is how the failure box names it.
  TStoredCopy& Add(TBaseObject& obj, std::string name, TStoredCopy::TOrigin origin = TStoredCopy::coExisting);
  // A copy through a class's own memento.
  template <class T, class M>
  TStoredCopy& Add(T& obj, std::unique_ptr<M> (T::*create)() const, void (T::*restore)(const M&), std::string name,
                   TStoredCopy::TOrigin origin = TStoredCopy::coExisting) {
    entries_.push_back({std::make_unique<TStoredCopy>(obj, create, restore, origin), &obj, std::move(name)});
    return *entries_.back().Copy;
  }

  void Clear() { entries_.clear(); }

  // Puts every object back, the last added first. An existing object the
  // store may hold otherwise is sent at once, in the order of adding; an
  // object made here is only marked (its caller deletes or frees it). When a
  // send fails the rest is not tried: the
  // save-failure box opens with `firstLine` and names what was not stored; false.
  bool Restore(const std::string& firstLine);

private:
  struct TEntry {
    std::unique_ptr<TStoredCopy> Copy;
    TBaseObject* Object;
    std::string Name;
  };
  std::vector<TEntry> entries_;
};

}  // namespace notilo
