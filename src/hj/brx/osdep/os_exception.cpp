/*
 * Builds exceptions from an errno value or a Windows error number and later maps the stored number
 * to a status code. The constructors delegate to one another until OSException stores the message
 * and the number, so text and number must be ready by then.
 */
#include "hj/brx/osdep/os_exception.h"

#include <cerrno>
#include <cstring>

#include "hj/brx/osdep/windows_error.h"

namespace hj::brx::osdep {

namespace {

constexpr const char* kUnknownError = "Unknown error";

struct StatusRow {
  uint32_t windowsError;
  int32_t status;
};

// StatusCode of a WinError by its Windows error number; others give 42.
constexpr StatusRow kWinErrorStatus[] = {
    {0, 0},  {2, 7},    {3, 7},  {15, 7},  {4, 11},    {5, static_cast<int32_t>(0x80070005u)},
    {6, 1},  {87, 1},   {8, 2},  {14, 2},  {11, 23},   {16, 8},
    {19, 8}, {32, 8},   {33, 8}, {20, 37}, {23, -508}, {38, 4},
    {39, 9}, {80, -98},
};

NString ErrnoText(int errnoValue) {
  char buffer[256];
  // The GNU strerror_r returns its text, which may or may not be in buffer.
  return NString(strerror_r(errnoValue, buffer, sizeof buffer));
}

}  // namespace

OSException::OSException() : OSException(kUnknownError, 0) {}

OSException::OSException(const NString& message, uint32_t osErrorCode)
    : MessageException(message), osErrorCode_(osErrorCode) {}

// errno is read once, before the text and the number are made from it, since other calls could
// change it. The wrapper type keeps this int apart from the public constructor that takes a
// Windows number.
WinError::WinError() : WinError(SavedErrno{errno}) {}

WinError::WinError(SavedErrno saved)
    : WinError(ErrnoText(saved.value), WindowsErrorFromErrno(saved.value)) {}

WinError::WinError(uint32_t windowsError) : WinError(FormatMessage(windowsError), windowsError) {}

WinError::WinError(const NString& message, uint32_t windowsError)
    : OSException(message, windowsError) {}

int32_t WinError::StatusCode() const noexcept {
  // A number without a row, such as 53, falls through to 42. Number 5 gives 0x80070005, which is
  // negative as an int32_t.
  for (const StatusRow& row : kWinErrorStatus) {
    if (row.windowsError == GetOSErrorCode()) return row.status;
  }
  return 42;
}

NString WinError::FormatMessage(uint32_t windowsError) {
  const int errnoValue = ErrnoFromWindowsError(windowsError);
  // A negative result of the mapping gets the generic text and is not passed on as an errno value.
  return errnoValue < 0 ? NString(kUnknownError) : ErrnoText(errnoValue);
}

// Throw this directly after the failed call, as another call in between may overwrite errno.
PosixError::PosixError() : PosixError(errno) {}

PosixError::PosixError(int errnoValue)
    : OSException(ErrnoText(errnoValue), static_cast<uint32_t>(errnoValue)) {}

int32_t PosixError::StatusCode() const noexcept {
  switch (GetOSErrorCode()) {
    case 0: return 0;
    case ENOENT: return 7;
    default: return 42;
  }
}

}  // namespace hj::brx::osdep
