// Deadline-bounded socket I/O for workers.
#include "blocking_socket.h"

#include <limits.h>

#include <algorithm>
#include <vector>

namespace webserver {

// Call it straight after the failed system call, because it starts from errno. Errors other than
// "would block" or "interrupted" are passed on without waiting.
bool BlockingSocket::waitFor(short events, boost::system::error_code& ec) {
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    ec = boost::system::error_code(errno, boost::system::system_category());
    return false;
  }
  pollfd ready{fd_, events, 0};
  int n;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        pace_.deadline() - TransferPace::Clock::now());
    // The cast cuts off part milliseconds, so 5.7 ms left polls for 6 rather than waking early.
    // The remainder is worked out again after each interruption.
    n = left.count() <= 0
            ? 0
            : ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, INT_MAX)));
  } while (n < 0 && errno == EINTR);
  if (n == 0) {
    ec = boost::asio::error::timed_out;
    return false;
  }
  if (n < 0) {
    ec = boost::system::error_code(errno, boost::system::system_category());
    return false;
  }
  return true;
}

size_t BlockingSocket::writeSome(const iovec* parts, int count, boost::system::error_code& ec) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = static_cast<size_t>(count);
  for (;;) {
    // MSG_NOSIGNAL makes a closed connection an error code instead of a SIGPIPE.
    const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    if (n >= 0) {
      ec = {};
      pace_.progress(n);
      return static_cast<size_t>(n);
    }
    if (!waitFor(POLLOUT, ec)) return 0;
  }
}

// Works on a copy of the parts, since partial sends change their start and length.
bool BlockingSocket::writeAll(const iovec* parts, int count) {
  iovec small[16];
  std::vector<iovec> large;
  iovec* rest = small;
  if (count > 16) {
    large.assign(parts, parts + count);
    rest = large.data();
  } else {
    std::copy(parts, parts + count, small);
  }
  int first = 0;
  while (first < count) {
    boost::system::error_code ec;
    size_t sent = writeSome(rest + first, std::min(count - first, IOV_MAX), ec);
    if (ec) return false;
    // With parts of 10 and 20 bytes and 15 sent, the first is skipped and the second resumes at
    // byte 5 with 15 left.
    while (first < count && sent >= rest[first].iov_len) {
      sent -= rest[first].iov_len;
      ++first;
    }
    if (first < count) {
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + sent;
      rest[first].iov_len -= sent;
    }
  }
  return true;
}

}  // namespace webserver
