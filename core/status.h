#pragma once
// The status service: one handler shows every message; a stack lets a long
// operation show its own message and put the previous one back.
#include <exception>
#include <functional>
#include <string>

namespace notilo {

using TStatusEvent = std::function<void(const std::string& message)>;

// The installed handler; empty means nobody shows status.
extern TStatusEvent StatusHandler;

void InitStatus();
void DoneStatus();
const std::string& CurrentStatus();
void ShowStatus(const std::string& message);
void ShowStatusFmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PushCurrentStatus();
void PushStatus(const std::string& message);
void PopStatus();

// Pushes a message and pops it again when the scope ends, also on failure.
// A handler that fails while another exception unwinds the scope is ignored:
// the first failure is the one the caller must see.
class TStatusScope {
public:
  explicit TStatusScope(const std::string& message) : pending_(std::uncaught_exceptions()) { PushStatus(message); }
  ~TStatusScope() noexcept(false) {
    if (std::uncaught_exceptions() == pending_) {
      PopStatus();
      return;
    }
    try {
      PopStatus();
    } catch (...) {
    }
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;

private:
  int pending_;
};

}  // namespace notilo
