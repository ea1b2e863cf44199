#pragma once
// The one exception base of the program: a UTF-8 message and the class name
// under which the failure is reported (log lines, error boxes, crash reports).
#include <exception>
#include <string>

namespace notilo {

class Exception : public std::exception {
public:
  // `details`: what helps whoever reads the log or the box's details (a
  // library's own text) but is no sentence for the teacher.
  explicit Exception(std::string message, std::string details = {})
      : message_(std::move(message)), details_(std::move(details)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  const std::string& Details() const noexcept { return details_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string message_;
  std::string details_;
};

// The details of any exception: its own, or none.
inline std::string DetailsOf(const std::exception& e) {
  const auto* own = dynamic_cast<const Exception*>(&e);
  return own != nullptr ? own->Details() : std::string();
}

// Declares an exception class that derives from `base` and reports `name`.
#define NOTILO_DECLARE_EXCEPTION(name, base)                              \
  class name : public base {                                              \
  public:                                                                 \
    using base::base;                                                     \
    const char* ClassName() const noexcept override { return #name; }     \
  }

// A text that is no valid number, date or enumeration value.
NOTILO_DECLARE_EXCEPTION(EConvertError, Exception);
// A file that cannot be read or written.
NOTILO_DECLARE_EXCEPTION(EFileError, Exception);

}  // namespace notilo
