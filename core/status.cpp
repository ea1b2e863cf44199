/*
 * Keeps the last shown status text and a stack of earlier texts, passing each message to
 * StatusHandler; pushes are remembered only between InitStatus and DoneStatus.
 */
#include "core/status.h"

#include <cstdarg>
#include <memory>
#include <vector>

#include "base/format.h"

namespace notilo {

TStatusEvent StatusHandler;

namespace {

// Absent outside InitStatus..DoneStatus.
std::unique_ptr<std::vector<std::string>> StatusStack;
std::string CurrentStatusText;

}  // namespace

void InitStatus() {
  StatusStack = std::make_unique<std::vector<std::string>>();
  CurrentStatusText.clear();
}

void DoneStatus() {
  StatusStack.reset();
  StatusHandler = nullptr;
}

const std::string& CurrentStatus() { return CurrentStatusText; }

void ShowStatus(const std::string& message) {
  // Without a handler the message is dropped and CurrentStatusText keeps its old value.
  if (!StatusHandler) return;
  // Set before the call, so a handler reading CurrentStatus sees this message.
  CurrentStatusText = message;
  StatusHandler(message);
}

void ShowStatusFmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string message = FormatV(fmt, args);
  va_end(args);
  ShowStatus(message);
}

void PushCurrentStatus() {
  // Outside InitStatus..DoneStatus nothing is saved, so the matching PopStatus clears the status.
  if (StatusStack) StatusStack->push_back(CurrentStatusText);
}

void PushStatus(const std::string& message) {
  PushCurrentStatus();
  ShowStatus(message);
}

void PopStatus() {
  if (StatusStack && !StatusStack->empty()) {
    const std::string previous = std::move(StatusStack->back());
    StatusStack->pop_back();
    ShowStatus(previous);
  } else {
    // An empty or absent stack shows an empty text.
    ShowStatus(std::string());
  }
}

}  // namespace notilo
