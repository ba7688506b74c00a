// A connection in memory.
#include "memory_channel.h"

#include <algorithm>

namespace webserver {

long MemoryChannel::readBody(char* buffer, size_t size) {
  const size_t n = std::min(size, body_.size() - offset_);
  body_.copy(buffer, n, offset_);
  offset_ += n;
  return static_cast<long>(n);
}

bool MemoryChannel::write(const iovec* parts, int count) {
  for (int i = 0; i < count; ++i) sent.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
  return true;
}

}  // namespace webserver
