// The runtime errors of the class library: what range, overflow and floating-point checks raise.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// The system's text for an error number (errno), in English whatever the locale, as every
// message of the program is.
std::string SysErrorMessage(int code);

// Root of the errors the application's error display shows; Message is the user-facing text.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// An index outside a bounded array's declared bounds (platform/CheckedArray.h).
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

// Integer arithmetic that overflowed where the program relies on the check.
class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};

// Floating-point division by zero.
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};

// Floating-point overflow.
class EOverflow : public Exception {
 public:
  EOverflow() : Exception("Floating point overflow") {}
};

// Invalid floating-point operation (0/0, sqrt of a negative number, ...).
class EInvalidOp : public Exception {
 public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};

// A file that cannot be opened for reading; the message names the file.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& message) : Exception(message) {}
};

// A file or folder that cannot be created or written; the message names it.
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& message, std::string reason = {})
      : Exception(message), reason_(std::move(reason)) {}
  // Why, without the name: the operating system's text for the step that failed, when the
  // raiser gave it apart; else the whole message.
  std::string Reason() const { return reason_.empty() ? Message() : reason_; }

 private:
  std::string reason_;
};

}  // namespace platform
