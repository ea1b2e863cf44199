#pragma once
// The message of a read that failed: what the teacher asked for, the cause in
// a teacher's words, then what could not be read; the server's raw reply goes
// behind the box's details button and into the log.
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace notilo {

// The cause of a failed read or send in the teacher's words: the program's
// own message, what the server did, or that no connection answered; empty
// when nothing can be said.
std::string ReadFailureCause(const std::exception& cause);

// An error box: `firstLine`, the cause's line (ReadFailureCause), then
// "Niet gelezen:" with the items of `notRead` one to a line (the first five,
// the last "en N andere"); the cause's whole message as the details and in the log.
void ShowReadFailure(const std::string& firstLine, const std::vector<std::string>& notRead,
                     const std::exception& cause);

// Runs `read`; when it fails, ShowReadFailure and false.
bool ReadOrShowFailure(const std::string& firstLine, const std::vector<std::string>& notRead,
                       const std::function<void()>& read);

}  // namespace notilo
