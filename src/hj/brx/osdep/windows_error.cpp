#include "hj/brx/osdep/windows_error.h"

#include <cerrno>

namespace hj::brx::osdep {

namespace {

struct ErrorPair {
  uint32_t windowsError;
  int errnoValue;
};

// Read top-down: the first row of an errno gives its Windows error, and the
// row of a Windows error gives its errno.
constexpr ErrorPair kErrorPairs[] = {
    {0, 0},        {2, ENOENT},      {3, ENOTDIR},        {4, EMFILE},       {4, ENFILE},
    {5, EACCES},   {5, EPERM},       {6, EBADF},          {8, ENOMEM},       {11, ENOEXEC},
    {16, EBUSY},   {17, EXDEV},      {19, EROFS},         {20, ENODEV},      {23, EIO},
    {32, ETXTBSY}, {33, ENOLCK},     {39, ENOSPC},        {80, EEXIST},      {87, EINVAL},
    {109, EPIPE},  {145, ENOTEMPTY}, {206, ENAMETOOLONG}, {1460, ETIMEDOUT},
};

}  // namespace

uint32_t WindowsErrorFromErrno(int errnoValue) {
  for (const ErrorPair& pair : kErrorPairs) {
    if (pair.errnoValue == errnoValue) return pair.windowsError;
  }
  return kWindowsErrorGeneric;
}

int ErrnoFromWindowsError(uint32_t windowsError) {
  for (const ErrorPair& pair : kErrorPairs) {
    if (pair.windowsError == windowsError) return pair.errnoValue;
  }
  return -1;
}

uint32_t GetLastError() { return WindowsErrorFromErrno(errno); }

}  // namespace hj::brx::osdep
