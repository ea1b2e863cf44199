#pragma once
// The values of an object as a window last saw them confirmed, and the way
// back to them when the teacher takes the edits back (Annuleren). The state
// after the way back follows what the store said of the saves in between,
// never what the window assumes: when something may have reached the store,
// the old values go back as changes still to send.
//
// Every window that saves on OK and restores on Annuleren keeps its objects'
// copies here; no window sets an object's state to stored itself.
#include <cstdint>
#include <functional>
#include <memory>

#include "opf/tiobject.h"

namespace notilo {

class TStoredCopy {
public:
  enum TOrigin {
    coExisting,  // the object was there before the window: Restore puts its values back
    coMadeHere,    // the window made it: Restore takes it away again; while a create
                   // of unknown outcome is looked up, it keeps the values it sent and
                   // is named by them
    coMadeInPlace  // made by the window where it stays shown (a point in its cell):
                   // Restore takes its values away too
  };
  enum TRestored {
    rsAsBefore,  // nothing reached the store: values and state as they were
    rsToSend,    // the store may differ: the values (or the deletion) await the next save
    rsFree       // made here and surely never stored: the caller may free it now
  };

  // A copy through the object's generic memento (every writable property).
  explicit TStoredCopy(TtiObject& obj, TOrigin origin = coExisting);
  // A copy through a class's own memento, for values the property table does
  // not hold: TStoredCopy(punt, &TBasePunt::CreatePuntMemento, &TBasePunt::RestorePuntMemento).
  template <class T, class M>
  TStoredCopy(T& obj, std::unique_ptr<M> (T::*create)() const, void (T::*restore)(const M&),
              TOrigin origin = coExisting)
      : obj_(&obj), origin_(origin) {
    auto memento = std::make_shared<std::unique_ptr<M>>();
    take_ = [&obj, create, memento] { *memento = (obj.*create)(); };
    putBack_ = [&obj, restore, memento] {
      if (*memento) (obj.*restore)(**memento);
    };
    takeCopy();
  }
  TStoredCopy(const TStoredCopy&) = delete;
  TStoredCopy& operator=(const TStoredCopy&) = delete;

  TtiObject& Object() const { return *obj_; }
  bool MadeHere() const { return origin_ != coExisting; }
  // The object's state when the copy was taken (or last kept).
  TPerObjectState State() const { return state_; }
  // Something of the object may have reached the store since the copy.
  bool StoreMayDiffer() const { return obj_->StoreChanges() != storeChanges_; }
  // The store confirmed the save the copy was kept after, then took it back
  // (a local action undone by a later failure or a failed commit): the object
  // awaits its save again. Unless the window edited it since, Annuleren
  // leaves it so, to be sent, rather than calling Restore.
  bool StoreTookBack() const { return keptStored_ && obj_->SaveOutcome() == soNotStored && obj_->Dirty(); }

  // Puts the copied values back. Nothing reached the store: the state as it
  // was. Otherwise an object the store should hold is sent again (posUpdate,
  // or still posCreate when its create was never confirmed: the save looks
  // its row up; posCreate too when its delete was stored, and looked up when
  // its delete went unanswered), and one it should not hold is deleted, its
  // values put back too (looked up when its create's outcome is unknown, by
  // the row that create sent, which the object keeps). An object made here
  // and never stored is left to the caller to free.
  TRestored Restore();
  // The current values become the copy: after a save the store confirmed, so
  // a later Annuleren takes back only what came after. An object made here
  // that the store now holds counts as existing from then on.
  void Keep();

private:
  void takeCopy();

  TtiObject* obj_;
  TOrigin origin_;
  std::function<void()> take_;
  std::function<void()> putBack_;
  TPerObjectState state_ = posEmpty;
  bool createUnknown_ = false;
  uint32_t storeChanges_ = 0;
  bool keptStored_ = false;
};

}  // namespace notilo
