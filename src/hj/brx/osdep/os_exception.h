// Exceptions for failed operating-system calls. WinError carries a Windows error
// number (the system's own numbers are mapped onto them, see windows_error.h)
// and PosixError an errno value; both keep the system's text as their message.
#pragma once

#include <cstdint>

#include "hj/brx/exception.h"

namespace hj::brx::osdep {

class OSException : public exception::MessageException<exception::Exception> {
 public:
  OSException();  // "Unknown error", number 0
  OSException(const NString& message, uint32_t osErrorCode);
  int32_t StatusCode() const noexcept override { return 42; }
  virtual uint32_t GetOSErrorCode() const noexcept { return osErrorCode_; }

 private:
  uint32_t osErrorCode_;
};

class WinError : public OSException {
 public:
  WinError();  // the last system error (errno, mapped to a Windows error number)
  explicit WinError(uint32_t windowsError);  // message: the system's text for it
  WinError(const NString& message, uint32_t windowsError);
  int32_t StatusCode() const noexcept override;

  // The system's text for a Windows error number, or "Unknown error".
  static NString FormatMessage(uint32_t windowsError);

 private:
  struct SavedErrno {
    int value;
  };
  explicit WinError(SavedErrno saved);
};

class PosixError : public OSException {
 public:
  PosixError();  // errno and its text
  explicit PosixError(int errnoValue);
  int32_t StatusCode() const noexcept override;  // 0 -> 0, ENOENT -> 7, others 42
};

}  // namespace hj::brx::osdep
