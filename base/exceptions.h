#pragma once
// The one exception base of the program: a UTF-8 message and the class name
// under which the failure is reported (log lines, error boxes, crash reports).
#include <exception>
#include <string>

namespace notilo {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string message_;
};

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
