/*
 * Keeps a process-wide list of notes, each tied to the objects it waits for. A note lasts while
 * any of those objects is in a create, update or delete state. TPartNote attaches itself as an
 * observer to each object, so a freed object leaves its list. NoteStoredInPart adds or merges
 * notes, and StoredInPartNotes prunes the settled ones before returning the texts in insertion
 * order.
 */
#include "ui/common/storedinpart.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "opf/tiobject.h"

namespace notilo {

namespace {

// One note and the objects it waits for, watched so that a freed one drops out.
class TPartNote : public TtiObserver {
public:
  explicit TPartNote(std::string note) : note_(std::move(note)) {}
  void Watch(const std::vector<TtiObject*>& awaiting) {
    for (TtiObject* object : awaiting) {
      // Null pointers and objects already watched are skipped, so each object is attached once.
      if (object == nullptr || std::find(objects_.begin(), objects_.end(), object) != objects_.end()) continue;
      object->AttachObserver(this);
      objects_.push_back(object);
    }
  }
  void Update(TtiObject* subject, TNotifyOperation operation) override {
    // Only the free notification matters here; the save state is read on demand in StillAwaited.
    if (operation == noFree) objects_.erase(std::remove(objects_.begin(), objects_.end(), subject), objects_.end());
  }
  // False once no watched object is pending, including when none are left.
  bool StillAwaited() const {
    return std::any_of(objects_.begin(), objects_.end(), [](const TtiObject* object) {
      const TPerObjectState state = object->ObjectState();
      return state == posCreate || state == posUpdate || state == posDelete;
    });
  }
  const std::string& Note() const { return note_; }

private:
  std::string note_;
  std::vector<TtiObject*> objects_;
};

std::vector<std::unique_ptr<TPartNote>>& PartNotes() {
  static std::vector<std::unique_ptr<TPartNote>> notes;
  return notes;
}

}  // namespace

void NoteStoredInPart(const std::vector<TtiObject*>& awaiting, std::string note) {
  auto& notes = PartNotes();
  // The same change failing again is told once, for all it waits for.
  auto same = std::find_if(notes.begin(), notes.end(), [&](const auto& kept) { return kept->Note() == note; });
  // A note with the same text watches the new objects too and keeps its original place in the
  // list.
  if (same != notes.end()) {
    (*same)->Watch(awaiting);
    return;
  }
  auto added = std::make_unique<TPartNote>(std::move(note));
  added->Watch(awaiting);
  // A new note whose objects are all settled, or that got none, is not kept.
  if (added->StillAwaited()) notes.push_back(std::move(added));
}

std::vector<std::string> StoredInPartNotes() {
  auto& notes = PartNotes();
  // Settled notes are pruned before the texts are collected.
  notes.erase(std::remove_if(notes.begin(), notes.end(), [](const auto& note) { return !note->StillAwaited(); }),
              notes.end());
  std::vector<std::string> lines;
  for (const auto& note : notes) lines.push_back(note->Note());
  return lines;
}

}  // namespace notilo
