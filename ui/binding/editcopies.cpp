/*
 * Undoes an editing dialog: it restores the stored copies in reverse order of adding, then saves
 * the restored objects in adding order.
 */
#include "ui/binding/editcopies.h"

#include <exception>

#include "ui/common/savefailure.h"

namespace notilo {

TStoredCopy& TEditCopies::Add(TBaseObject& obj, std::string name, TStoredCopy::TOrigin origin) {
  entries_.push_back({std::make_unique<TStoredCopy>(obj, origin), &obj, std::move(name)});
  return *entries_.back().Copy;
}

bool TEditCopies::Restore(const std::string& firstLine) {
  std::vector<bool> toSend(entries_.size(), false);
  for (size_t i = entries_.size(); i-- > 0;) {
    const TEntry& e = entries_[i];
    // An object made here is only marked: its caller deletes or frees it.
    const TStoredCopy::TRestored restored = e.Copy->Restore();
    // An object is sent only when its restore asks for it and it was not made here.
    toSend[i] = restored == TStoredCopy::rsToSend && !e.Copy->MadeHere();
  }
  std::vector<std::string> notStored;
  std::exception_ptr cause;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!toSend[i]) continue;
    // After the first failure no more saves are tried; the rest are only named. Example: A, B and
    // C need sending and B fails: A is saved, and the box names B and C.
    if (cause) {
      notStored.push_back(entries_[i].Name);
      continue;
    }
    try {
      entries_[i].Object->Save();
    } catch (const std::exception&) {
      cause = std::current_exception();
      notStored.push_back(entries_[i].Name);
    }
  }
  if (!cause) return true;
  // Rethrowing recovers the std::exception the failure box needs; exceptions of other types from
  // Save are not caught and leave Restore.
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    ShowSaveFailure(firstLine, notStored, e);
  }
  return false;
}

}  // namespace notilo
