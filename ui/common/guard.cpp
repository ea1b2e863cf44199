/*
 * Sends exceptions caught by Guard to the application's exception event. HandleCurrentException
 * passes the current exception to the installed event if there is one. When no event is installed,
 * or the event raises, it falls back to DefaultHandleException. That shows one error box at a time
 * and then always hands the exception to GExceptionHandler.
 */
#include "ui/common/guard.h"

#include <string>

#include "base/exceptions.h"
#include "core/apperrors.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

// A function-local static, so the event exists at its first use, whatever the order of static
// initialisation.
TApplicationExceptionEvent& ExceptionEvent() {
  static TApplicationExceptionEvent event;
  return event;
}

// Re-entry: an exception raised while an exception is being shown goes
// straight to the log instead of opening a box over a box.
bool gHandling = false;

// Rethrows only to recover the type: an std::exception goes to HandleException, anything else to
// HandleUnknownException. Nothing happens when no handler is set.
void PassToHandler(std::exception_ptr error) noexcept {
  if (GExceptionHandler == nullptr) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    GExceptionHandler->HandleException(e);
  } catch (...) {
    GExceptionHandler->HandleUnknownException();
  }
}

}  // namespace

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Onbekende fout";
  }
}

void ShowExceptionBox(std::exception_ptr error) {
  std::string details;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    details = DetailsOf(e);
  } catch (...) {
  }
  MessageDlg("Fout", ExceptionMessage(error), mtError, {ButtonOK()}, mrOK, details);
}

// Reset clears gHandling whether the box returns or raises. PassToHandler runs in every case, also
// when the box was skipped or failed.
void DefaultHandleException(std::exception_ptr error) noexcept {
  try {
    if (!gHandling) {
      gHandling = true;
      struct Reset {
        ~Reset() { gHandling = false; }
      } reset;
      ShowExceptionBox(error);
    }
  } catch (...) {
  }
  PassToHandler(error);
}

TApplicationExceptionEvent SetApplicationExceptionEvent(TApplicationExceptionEvent event) {
  TApplicationExceptionEvent previous = std::move(ExceptionEvent());
  ExceptionEvent() = std::move(event);
  return previous;
}

void HandleCurrentException() noexcept {
  const std::exception_ptr error = std::current_exception();
  // Outside a catch block there is no current exception, and nothing happens.
  if (!error) return;
  try {
    if (ExceptionEvent()) {
      ExceptionEvent()(error);
      return;
    }
  } catch (...) {
    // An event that raises still gets the exception logged below.
  }
  DefaultHandleException(error);
}

}  // namespace notilo
