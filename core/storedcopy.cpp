#include "core/storedcopy.h"

#include <string>

namespace notilo {

TStoredCopy::TStoredCopy(TtiObject& obj, TOrigin origin) : obj_(&obj), origin_(origin) {
  auto memento = std::make_shared<std::unique_ptr<TtiMemento>>();
  take_ = [&obj, memento] { *memento = obj.CreateMemento(); };
  putBack_ = [&obj, memento] {
    if (*memento) obj.RestoreMemento(**memento);
  };
  takeCopy();
}

void TStoredCopy::takeCopy() {
  take_();
  state_ = obj_->ObjectState();
  createUnknown_ = obj_->CreateOutcomeUnknown();
  storeChanges_ = obj_->StoreChanges();
}

namespace {

// The store should hold a row of the object as the copy has it.
bool WantsRow(TPerObjectState state) {
  return state == posClean || state == posUpdate || state == posPK || state == posCreate || state == posLoading;
}

}  // namespace

TStoredCopy::TRestored TStoredCopy::Restore() {
  TtiObject& obj = *obj_;
  const TPerObjectState now = obj.ObjectState();
  const bool unknownNow = obj.CreateOutcomeUnknown();
  // Putting the values back may pass through states that drop the mark and
  // the row the unanswered create sent: both are put back after the values.
  const std::string sentNow = obj.SentRow();
  const auto keepUnknown = [&](bool unknown) {
    obj.SetCreateOutcomeUnknown(unknown);
    if (unknown && unknown == unknownNow) obj.SetSentRow(sentNow);
  };
  const bool reached = StoreMayDiffer();
  TtiUpdateScope scope(obj);
  if (!reached) {
    putBack_();
    obj.SetObjectState(state_);
    keepUnknown(createUnknown_);
    return MadeHere() && obj.NeverStored() ? rsFree : rsAsBefore;
  }
  // The values just put back are not what the store may hold: they are sent.
  if (origin_ == coExisting && WantsRow(state_)) {
    putBack_();
    if (now == posCreate) {
      obj.SetObjectState(posCreate);
      keepUnknown(unknownNow);
    } else if (now == posDeleted || now == posDelete) {
      // Its row is gone (made anew), or its delete went unanswered (looked up
      // first: updated when still there, made anew otherwise).
      obj.SetObjectState(posCreate);
      obj.SetCreateOutcomeUnknown(now == posDelete);
    } else {
      obj.SetObjectState(posUpdate);
    }
    return rsToSend;
  }
  // The store should hold no row of it.
  if (now == posCreate && !unknownNow) {
    putBack_();
    obj.SetObjectState(MadeHere() ? posCreate : state_);
    return MadeHere() ? rsFree : rsAsBefore;
  }
  if (now == posDeleted) {
    putBack_();
    obj.SetObjectState(posDeleted);
    return MadeHere() ? rsFree : rsAsBefore;
  }
  // Stored, or created with no answer: deleted at the next save. The values
  // go back, but for an object made here out of sight (a cancelled new subject
  // or column), which the teacher knows by what it sent; a create of unknown
  // outcome is looked up by the row it sent, kept with its mark.
  if (origin_ != coMadeHere || !unknownNow) putBack_();
  if (now == posCreate) {
    obj.SetObjectState(posCreate);
    keepUnknown(unknownNow);
  } else if (now != posDelete || !unknownNow) {
    obj.SetObjectState(posClean);
  } else {
    obj.SetObjectState(posCreate);
    keepUnknown(true);
  }
  obj.SetObjectState(posDelete);
  return rsToSend;
}

void TStoredCopy::Keep() {
  if (MadeHere() && !obj_->NeverStored()) origin_ = coExisting;
  keptStored_ = obj_->SaveOutcome() == soStored;
  takeCopy();
}

}  // namespace notilo
