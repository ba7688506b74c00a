// Synchronous reads and writes on a non-blocking socket, waiting (poll) no later
// than the transfer's pace allows, for the worker that runs a request. Meets
// Beast's SyncReadStream and SyncWriteStream. Owns neither the descriptor nor the
// pace; one thread at a time.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>

#include "transfer_pace.h"

namespace webserver {

class BlockingSocket {
 public:
  BlockingSocket(int fd, TransferPace& pace) : fd_(fd), pace_(pace) {}

  template <class MutableBuffers>
  size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
    iovec parts[16];
    const int count = Gather(buffers, parts);
    if (count == 0) return 0;
    for (;;) {
      const ssize_t n = ::readv(fd_, parts, count);
      if (n > 0) {
        ec = {};
        pace_.progress(n);
        return static_cast<size_t>(n);
      }
      if (n == 0) {
        ec = boost::asio::error::eof;
        return 0;
      }
      if (!waitFor(POLLIN, ec)) return 0;
    }
  }

  template <class MutableBuffers>
  size_t read_some(const MutableBuffers& buffers) {
    boost::system::error_code ec;
    const size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  template <class ConstBuffers>
  size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
    iovec parts[16];
    const int count = Gather(buffers, parts);
    return count == 0 ? 0 : writeSome(parts, count, ec);
  }

  template <class ConstBuffers>
  size_t write_some(const ConstBuffers& buffers) {
    boost::system::error_code ec;
    const size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  // Writes every byte of the parts; false on a timeout or a broken connection.
  bool writeAll(const iovec* parts, int count);

 private:
  template <class Buffers>
  static int Gather(const Buffers& buffers, iovec (&parts)[16]) {
    int count = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && count < 16; ++it) {
      const auto buffer = boost::asio::buffer(*it);
      if (buffer.size() == 0) continue;
      parts[count].iov_base = const_cast<void*>(static_cast<const void*>(buffer.data()));
      parts[count].iov_len = buffer.size();
      ++count;
    }
    return count;
  }

  size_t writeSome(const iovec* parts, int count, boost::system::error_code& ec);
  // Waits until the socket is ready for events; false with ec set on a timeout (the
  // pace's deadline) or an error.
  bool waitFor(short events, boost::system::error_code& ec);

  int fd_;
  TransferPace& pace_;
};

}  // namespace webserver
