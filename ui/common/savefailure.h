#pragma once
// The message of a save that failed: what the teacher asked for, then what the
// store did not take; the server's raw reply goes behind the box's details
// button and into the log, where it helps whoever reads them.
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace notilo {

// "a, b, c, d, e en 3 andere": the first `shown` items and how many more.
std::string ShortList(const std::vector<std::string>& items, std::size_t shown = 5);

// An error box: `firstLine`, the cause's line when there is one, then
// `heading` + ":" with the items one to a line (the first five, the last
// "en N andere"); the cause's whole message as the details and in the log.
void ShowFailureBox(const std::string& firstLine, const std::string& causeLine, const char* heading,
                    const std::vector<std::string>& items, const std::exception& cause);

// An error box: `firstLine` first, then "Niet bewaard:" with the items of
// `notStored` one to a line (the first five, the last "en N andere"); the cause's
// whole message (the server's reply among it) as the details and in the log.
void ShowSaveFailure(const std::string& firstLine, const std::vector<std::string>& notStored,
                     const std::exception& cause);

// Runs `save`; when it fails, ShowSaveFailure with `firstLine` and what the
// open gradebook still holds unsaved, and false.
bool SaveOrShowFailure(const std::string& firstLine, const std::function<void()>& save);

// Runs `commit`, the commit of a teacher's finished action (local mode); when
// it fails, the changes of the action await their save again, and the box says
// so with what the open gradebook holds unsaved; false then.
bool CommitOrShowFailure(const std::function<void()>& commit);

}  // namespace notilo
