// A connection in memory.
#include "memory_channel.h"

#include <unistd.h>

#include <algorithm>

namespace webserver {

// Plays both ends of a connection from strings: readBody hands out the stored body piece by piece,
// and write collects the answer in sent. offset_ moves only forward and stays within the body,
// which keeps the subtraction here from wrapping. A 5-byte body read 3 bytes at a time gives 3, 2,
// then 0 for the end.
long MemoryChannel::readBody(char* buffer, size_t size) {
  const size_t n = std::min(size, body_.size() - offset_);
  body_.copy(buffer, n, offset_);
  offset_ += n;
  return static_cast<long>(n);
}

bool MemoryChannel::write(const iovec* parts, int count) {
  for (int i = 0; i < count; ++i)
    sent.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
  return true;
}

// Through write, so that a channel that fails writes fails these too.
bool MemoryChannel::writeFile(const iovec* parts, int count, int fd, int64_t offset,
                              int64_t length) {
  if (!write(parts, count)) return false;
  char buffer[16384];
  while (length > 0) {
    // pread leaves the descriptor's own position alone. A length of 20000 takes reads of up to
    // 16384 bytes, then the remainder.
    const ssize_t n =
        ::pread(fd, buffer, static_cast<size_t>(std::min<int64_t>(length, sizeof buffer)), offset);
    // A file that ends before length bytes is a failure, though the parts and earlier chunks are
    // already written.
    if (n <= 0) return false;
    const iovec part{buffer, static_cast<size_t>(n)};
    if (!write(&part, 1)) return false;
    offset += n;
    length -= n;
  }
  return true;
}

}  // namespace webserver
