#pragma once
// The one exception guard of the windows. Every slot, event override and
// delegate hook runs its body through Guard, so no exception crosses a Qt
// handler: it ends in the application's exception handling instead.
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace notilo {

// Hands the exception being handled (inside a catch block) to the
// application's exception event. Never raises.
void HandleCurrentException() noexcept;

// Runs `body`; an exception goes to HandleCurrentException. True when the body
// ended normally.
template <class F>
bool Guard(F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (...) {
    HandleCurrentException();
    return false;
  }
}

// The application's exception event: by default an error box with the
// message, then GExceptionHandler. The main window puts its own event in
// front; the event receives the exception pointer and must not raise.
using TApplicationExceptionEvent = std::function<void(std::exception_ptr)>;
// Installs an event and returns the one it replaces (empty: the default).
TApplicationExceptionEvent SetApplicationExceptionEvent(TApplicationExceptionEvent event);
// The default handling: error box with the message, then GExceptionHandler.
void DefaultHandleException(std::exception_ptr error) noexcept;
// The message of an exception as the error box shows it.
std::string ExceptionMessage(std::exception_ptr error);
// The error box of an exception: its message, and its details behind the box's details button.
void ShowExceptionBox(std::exception_ptr error);

}  // namespace notilo
