/*
 * Pins the translation between errno values, Windows error numbers and status codes. Tables drive
 * WinError built from a number, then WinError and PosixError built from the current errno; the
 * other tests cover the texts and the mapping functions. The default constructors read errno, so
 * it is set right before each construction.
 */
#include "hj/brx/osdep/os_exception.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "hj/brx/osdep/windows_error.h"

namespace hj::brx::osdep {
namespace {

struct WinErrorRow {
  uint32_t windowsError;
  int32_t statusCode;
};

TEST(OsExceptionTest, WinErrorStatusTable) {
  // Numbers as unrelated as 1, 183, 1234 and 9999 all give 42, which acts as the fallback status.
  const WinErrorRow rows[] = {
      {0, 0},     {2, 7},  {3, 7},   {15, 7},   {4, 11}, {5, -2147024891}, {6, 1},     {87, 1},
      {8, 2},     {14, 2}, {11, 23}, {16, 8},   {19, 8}, {32, 8},          {33, 8},    {20, 37},
      {23, -508}, {38, 4}, {39, 9},  {80, -98}, {1, 42}, {183, 42},        {1234, 42}, {9999, 42},
  };
  for (const WinErrorRow& row : rows) {
    SCOPED_TRACE(row.windowsError);
    const WinError error(row.windowsError);
    EXPECT_EQ(error.StatusCode(), row.statusCode);
    EXPECT_EQ(error.GetOSErrorCode(), row.windowsError);
  }
}

TEST(OsExceptionTest, WinErrorTexts) {
  EXPECT_STREQ(WinError(2).what(), "No such file or directory");
  EXPECT_STREQ(WinError(5).what(), "Permission denied");
  EXPECT_STREQ(WinError(1234).what(), "Unknown error");
  const WinError custom("library not loaded", 9999);
  EXPECT_STREQ(custom.what(), "library not loaded");
  EXPECT_EQ(custom.GetOSErrorCode(), 9999u);
}

struct ErrnoRow {
  int errnoValue;
  uint32_t windowsError;
  int32_t winErrorStatus;
  int32_t posixStatus;
};

TEST(OsExceptionTest, TheLastSystemErrorMapsToWindowsNumbers) {
  // ENOTDIR gives 7 through WinError but 42 through PosixError; in this table only 0 and ENOENT
  // have a POSIX status other than 42.
  const ErrnoRow rows[] = {
      {0, 0, 0, 0},
      {ENOENT, 2, 7, 7},
      {ENOTDIR, 3, 7, 42},
      {EACCES, 5, -2147024891, 42},
      {EPERM, 5, -2147024891, 42},
      {EMFILE, 4, 11, 42},
      {ENOMEM, 8, 2, 42},
      {EINVAL, 87, 1, 42},
      {EEXIST, 80, -98, 42},
      {ENOSPC, 39, 9, 42},
      {EBUSY, 16, 8, 42},
      {EROFS, 19, 8, 42},
      {ENOTEMPTY, 145, 42, 42},
      {EPROTO, kWindowsErrorGeneric, 42, 42},
  };
  for (const ErrnoRow& row : rows) {
    SCOPED_TRACE(row.errnoValue);
    errno = row.errnoValue;
    const WinError fromErrno;
    EXPECT_EQ(fromErrno.GetOSErrorCode(), row.windowsError);
    EXPECT_EQ(fromErrno.StatusCode(), row.winErrorStatus);
    // Set again because building the first error and the checks in between may change errno.
    errno = row.errnoValue;
    const PosixError posix;
    EXPECT_EQ(posix.StatusCode(), row.posixStatus);
    EXPECT_EQ(posix.GetOSErrorCode(), static_cast<uint32_t>(row.errnoValue));
    EXPECT_STREQ(posix.what(), fromErrno.what());  // both carry the system's text
  }
}

TEST(OsExceptionTest, PosixErrorFromANumber) {
  EXPECT_EQ(PosixError(ENOENT).StatusCode(), 7);
  EXPECT_EQ(PosixError(EACCES).StatusCode(), 42);
  EXPECT_STREQ(PosixError(ENOENT).what(), "No such file or directory");
}

TEST(OsExceptionTest, MappingReadsBothWays) {
  EXPECT_EQ(ErrnoFromWindowsError(2), ENOENT);
  EXPECT_EQ(ErrnoFromWindowsError(4), EMFILE);
  // 38 has a status of its own but no errno counterpart, which is reported as -1.
  EXPECT_EQ(ErrnoFromWindowsError(38), -1);
  // ENFILE and EMFILE both map to 4, so the reverse direction can give back only one of them,
  // EMFILE.
  EXPECT_EQ(WindowsErrorFromErrno(ENFILE), 4u);
  errno = EEXIST;
  EXPECT_EQ(GetLastError(), 80u);
}

}  // namespace
}  // namespace hj::brx::osdep
