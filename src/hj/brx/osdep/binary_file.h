// A file read and written as bytes through one descriptor (-1 when closed);
// the descriptor is closed by Close or at destruction. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

class BinaryFile {
 public:
  // Open flags; combine kReadOnly, kWriteOnly or kReadWrite with the others.
  enum Flags : int { kReadOnly = 1, kWriteOnly = 2, kReadWrite = 4, kTruncate = 8, kCreate = 16 };

  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Already open, or the open fails: PosixError. A created file is readable
  // and writable by its owner alone (0600).
  void Open(const WString& path, int flags);

  // Bytes moved, or -1 (also when closed). A count beyond 32 bits throws
  // OutOfRange. An interrupted call is repeated.
  int Read(void* buffer, size_t count);
  int Write(const void* buffer, size_t count);

  // The new offset, or -1 (also when closed); origin is SEEK_SET, SEEK_CUR or SEEK_END.
  int64_t Seek(int64_t offset, int origin);

  // False when closing reports an error (written data may be lost); a closed
  // file is closed afterwards either way.
  bool Close();
  bool IsOpen() const { return descriptor_ != -1; }

 private:
  int descriptor_ = -1;
};

}  // namespace hj::brx::osdep
