#pragma once
// Changes the store took only in part, such as a column's new maximum stored
// while its recalculated points are not: a note says what is stored already
// and what is not, told beside the unsaved changes (the close question, a
// failed save) for as long as one of the objects it waits for awaits its save.
#include <string>
#include <vector>

namespace notilo {

class TtiObject;

// Keeps `note` while one of `awaiting` still awaits its save (creation,
// update or deletion); an object that is freed no longer counts.
void NoteStoredInPart(const std::vector<TtiObject*>& awaiting, std::string note);

// The notes whose objects still await their save, oldest first; notes whose
// objects were all stored or freed are dropped.
std::vector<std::string> StoredInPartNotes();

}  // namespace notilo
