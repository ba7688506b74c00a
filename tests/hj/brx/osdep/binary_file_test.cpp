/*
 * Exercises the file wrapper against real files in a scratch directory: a write, seek and read
 * cycle, calls on a closed file, failing opens and oversized counts. Transfers on a closed file
 * answer -1, while failed opens and impossible counts throw.
 */
#include "hj/brx/osdep/binary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

TEST(BinaryFileTest, CreateWriteSeekRead) {
  ScratchDirectory scratch;
  BinaryFile file;
  file.Open(WidePath(scratch, "f"),
            BinaryFile::kReadWrite | BinaryFile::kCreate | BinaryFile::kTruncate);
  EXPECT_EQ(file.Write("hello\0world", 11), 11);
  EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
  char buffer[16] = {};
  // Asks for 16 bytes and gets the 5 that remain. The zeroed buffer supplies the terminator for
  // the comparison below, and the next read returns 0 for end of file, distinct from the -1 of a
  // closed file.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer), "world");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  struct stat info;
  ASSERT_EQ(stat(scratch.Path("f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 11);
}

TEST(BinaryFileTest, ClosedFileAnswersMinusOne) {
  BinaryFile file;
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(file.Write(buffer, sizeof buffer), -1);
  EXPECT_EQ(file.Seek(0, SEEK_SET), -1);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST(BinaryFileTest, OpenFailures) {
  ScratchDirectory scratch;
  BinaryFile file;
  try {
    file.Open(WidePath(scratch, "missing"), BinaryFile::kReadOnly);
    FAIL() << "no exception";
  } catch (const PosixError& error) {
    EXPECT_EQ(error.StatusCode(), 7);
  }
  // A C path call would stop at the embedded NUL and create "f", so the name must be refused
  // before anything reaches the disk.
  EXPECT_THROW(file.Open(WidePath(scratch, "f") + WString(L"\0x", 2),
                         BinaryFile::kWriteOnly | BinaryFile::kCreate),
               PosixError);
  EXPECT_FALSE(scratch.Exists("f"));

  file.Open(WidePath(scratch, "f"), BinaryFile::kWriteOnly | BinaryFile::kCreate);
  try {
    // Opening again without Close must fail and leave the first file open.
    file.Open(WidePath(scratch, "f"), BinaryFile::kReadOnly);
    FAIL() << "no exception";
  } catch (const PosixError& error) {
    // Never a stale or zero errno, which would read as success.
    EXPECT_EQ(error.GetOSErrorCode(), static_cast<uint32_t>(EBUSY));
    EXPECT_NE(error.StatusCode(), 0);
  }
  EXPECT_TRUE(file.IsOpen());
}

TEST(BinaryFileTest, CountBeyondThirtyTwoBitsIsRefused) {
  ScratchDirectory scratch;
  BinaryFile file;
  file.Open(WidePath(scratch, "f"), BinaryFile::kReadWrite | BinaryFile::kCreate);
  char byte = 0;
  // Cut to 32 bits this count would be 0 and look like an empty transfer. The buffer holds one
  // byte, so the refusal has to come before any data moves.
  const size_t huge = size_t{1} << 32;
  EXPECT_THROW(file.Read(&byte, huge), exception::OutOfRange);
  EXPECT_THROW(file.Write(&byte, huge), exception::OutOfRange);
}

}  // namespace
}  // namespace hj::brx::osdep
