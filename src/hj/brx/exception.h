// The foundation's exceptions. Inside the foundation failures are thrown as one
// of these; callers catch them near the call and turn them into status codes.
// Each carries its own status code, its text and the throwing source location
// (kept for diagnosis only). Throw with HJ_THROW(OutOfRange()) so the location is set.
#pragma once

#include <cstdint>
#include <exception>

#include "hj/brx/status_codes.h"
#include "hj/brx/string_base.h"

namespace hj::brx::exception {

class Exception : public std::exception {
 public:
  const char* what() const noexcept override { return "unspecified exception"; }
  virtual int32_t StatusCode() const noexcept { return kStatusUnspecified; }

  void SetSourceLocation(const char* file, int32_t line) noexcept {
    file_ = file;
    line_ = line;
  }
  const char* File() const noexcept { return file_; }  // null until set
  int32_t Line() const noexcept { return line_; }      // 0 until set

 private:
  int32_t line_ = 0;
  const char* file_ = nullptr;
};

// Stores the source location in the exception and returns the copy to throw.
template <typename X>
X SetLocation(X exception, const char* file, int32_t line) {
  exception.SetSourceLocation(file, line);
  return exception;
}

// A class whose text is fixed. The family's status codes and texts below are
// the one table of them.
#define HJ_BRX_FIXED_EXCEPTION(Name, Base, code, text)            \
  class Name : public Base {                                      \
   public:                                                        \
    const char* what() const noexcept override { return text; }   \
    int32_t StatusCode() const noexcept override { return code; } \
  }

HJ_BRX_FIXED_EXCEPTION(OutOfRange, Exception, kStatusOutOfRange, "Out of range");
HJ_BRX_FIXED_EXCEPTION(BoundExceeded, Exception, kStatusOutOfRange,
                       "A request was made that would exceed the bounds");
HJ_BRX_FIXED_EXCEPTION(InvalidArgument, Exception, kStatusInvalidArgument, "Invalid argument(s)");
HJ_BRX_FIXED_EXCEPTION(NonexistentException, Exception, kStatusNotFound,
                       "The object does not exist");
HJ_BRX_FIXED_EXCEPTION(NotFound, Exception, kStatusNotFound, "Not found");
HJ_BRX_FIXED_EXCEPTION(ObjectAlreadyExists, Exception, kStatusAlreadyExists,
                       "Object already exists");
HJ_BRX_FIXED_EXCEPTION(UnableToConvert, Exception, kStatusUnspecified, "Unable to convert.");
HJ_BRX_FIXED_EXCEPTION(InvalidOperation, Exception, kStatusInvalidOperation, "Invalid operation");
HJ_BRX_FIXED_EXCEPTION(BufferOverflow, Exception, kStatusBufferOverflow, "Buffer overflowed");
HJ_BRX_FIXED_EXCEPTION(DeserializationError, Exception, kStatusDeserialization,
                       "Failed to deserialize");
HJ_BRX_FIXED_EXCEPTION(BadGuidString, Exception, kStatusBadGuidString,
                       "Badly formatted Guid string.");
HJ_BRX_FIXED_EXCEPTION(InvalidSequence, Exception, kStatusInvalidSequence,
                       "Invalid UTF8 encoding sequence");
HJ_BRX_FIXED_EXCEPTION(InvalidLocale, Exception, kStatusInvalidLocale, "Invalid locale");
HJ_BRX_FIXED_EXCEPTION(InitializationFailure, Exception, kStatusInitializationFailure,
                       "Initialization failed");
HJ_BRX_FIXED_EXCEPTION(ServiceFailure, Exception, kStatusServiceFailure, "Unable to start service");

#undef HJ_BRX_FIXED_EXCEPTION

// A class whose text is a message built at construction; Base gives the code.
template <typename Base>
class MessageException : public Base {
 public:
  const char* what() const noexcept override { return message_.c_str(); }
  const NString& Message() const noexcept { return message_; }

 protected:
  explicit MessageException(const NString& message) : message_(message) {}

 private:
  NString message_;
};

class OutOfRange2 : public MessageException<OutOfRange> {
 public:
  explicit OutOfRange2(const NString& detail);  // "Out of range: " + detail
};

class BoundExceeded2 : public MessageException<BoundExceeded> {
 public:
  explicit BoundExceeded2(const NString& detail);
};

class NotFound2 : public MessageException<NotFound> {
 public:
  explicit NotFound2(const NString& detail);  // "Not found: " + detail
};

class AccessDenied : public MessageException<Exception> {
 public:
  explicit AccessDenied(const WString& path);  // "Access denied: " + the path
  int32_t StatusCode() const noexcept override { return kStatusAccessDenied; }
};

class SyntaxError : public MessageException<Exception> {
 public:
  explicit SyntaxError(const NString& detail = NString());  // "SyntaxError[: detail]"
  int32_t StatusCode() const noexcept override { return kStatusSyntaxError; }
};

}  // namespace hj::brx::exception

// Throws the exception with the throwing file and line stored in it.
#define HJ_THROW(...) throw ::hj::brx::exception::SetLocation((__VA_ARGS__), __FILE__, __LINE__)
