/*
 * Wraps the system's file calls around one descriptor. Open stores the descriptor as its last
 * step, so a failed Open leaves the object closed. Open reports failure by throwing, while the
 * other calls return -1 or false and leave a system call's reason in errno.
 */
#include "hj/brx/osdep/binary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "hj/brx/osdep/file_fault.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/system_path.h"
#include "hj/brx/safe_integer.h"

namespace hj::brx::osdep {

namespace {

int SystemFlags(int flags) {
  int system = O_CLOEXEC;
  // O_RDONLY is zero on Linux, so this adds no bit, and flags naming no access mode open for
  // reading.
  if (flags & BinaryFile::kReadOnly) system |= O_RDONLY;
  if (flags & BinaryFile::kWriteOnly) system |= O_WRONLY;
  if (flags & BinaryFile::kReadWrite) system |= O_RDWR;
  if (flags & BinaryFile::kTruncate) system |= O_TRUNC;
  if (flags & BinaryFile::kCreate) system |= O_CREAT;
  return system;
}

template <typename Call>
int Repeated(Call call) {
  ssize_t moved;
  do {
    moved = call();
  } while (moved < 0 && errno == EINTR);
  return static_cast<int>(moved);  // at most 0x7FFFF000 bytes per call
}

}  // namespace

BinaryFile::~BinaryFile() { Close(); }

void BinaryFile::Open(const WString& path, int flags) {
  // Already open has no errno of its own; EBUSY says it rather than a stale one.
  if (IsOpen()) HJ_THROW(PosixError(EBUSY));
  CheckFileFault(FileOperation::kOpenFile, path);
  NString narrow;
  if (!ToSystemPath(path, narrow)) HJ_THROW(PosixError(EINVAL));
  const int descriptor = open(narrow.c_str(), SystemFlags(flags), 0600);
  if (descriptor == -1) HJ_THROW(PosixError());
  descriptor_ = descriptor;
}

int BinaryFile::Read(void* buffer, size_t count) {
  if (!IsOpen()) return -1;
  const uint32_t bytes = NumericCast<uint32_t>(static_cast<uint64_t>(count));
  // One call may move fewer bytes than asked, and 0 means end of file, so a caller needing the
  // full count has to loop.
  return Repeated([&] { return read(descriptor_, buffer, bytes); });
}

int BinaryFile::Write(const void* buffer, size_t count) {
  if (!IsOpen()) return -1;
  const uint32_t bytes = NumericCast<uint32_t>(static_cast<uint64_t>(count));
  return Repeated([&] { return write(descriptor_, buffer, bytes); });
}

int64_t BinaryFile::Seek(int64_t offset, int origin) {
  if (!IsOpen()) return -1;
  return lseek(descriptor_, offset, origin);
}

bool BinaryFile::Close() {
  if (!IsOpen()) return true;
  // The member is cleared before close runs: Linux releases the number even when close fails, and
  // a second close could hit a descriptor opened since by another thread.
  return close(std::exchange(descriptor_, -1)) == 0;
}

}  // namespace hj::brx::osdep
