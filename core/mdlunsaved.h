#pragma once
// What the open gradebook holds that its store has not confirmed: objects
// awaiting creation (a create whose outcome is unknown among them), update or
// deletion. Closing asks about them, and a failed save names them.
#include <cstddef>
#include <string>
#include <vector>

namespace notilo {

class TNotilo;

// Some object of the gradebook that a save stores awaits creation, update or
// deletion. Cheap enough to ask at every close: it looks at the lists that
// hold those objects, and at nothing when no object anywhere awaits a save or
// nothing changed since it found nothing unsaved.
bool HasUnsavedChanges(const TNotilo& notilo);

// The unsaved changes in the teacher's words, one line per kind: the points
// (which pupils' points of which column), the columns, memberships, groups,
// subjects, pupils, links with the administration and the settings. Empty
// when nothing is unsaved.
std::vector<std::string> DescribeUnsavedChanges(const TNotilo& notilo);

// "a, b, c, d en e"; past `shown` items the first ones and "en 3 andere" (a
// single item past it is named rather than counted). The separators put
// between the names can be others, a line break for a list in lines.
std::string ShortNameList(const std::vector<std::string>& items, std::size_t shown = 5,
                          const std::string& separator = ", ", const std::string& lastSeparator = " en ");

}  // namespace notilo
