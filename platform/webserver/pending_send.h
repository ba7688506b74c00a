// The end of an answer that the client did not take at once: bytes, then a range
// of a file, sent without blocking whenever the socket takes more. A small file is
// read in with the head, so that both go out in one send. Owns the duplicate of
// the file's descriptor once the request has let go of its own. One thread at a
// time (the connection's).
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <string>

#include "transfer_pace.h"

namespace webserver {

class PendingSend {
 public:
  enum class Result { kDone, kWouldBlock, kFailed };

  PendingSend() = default;
  ~PendingSend() { clear(); }
  PendingSend(const PendingSend&) = delete;
  PendingSend& operator=(const PendingSend&) = delete;

  // The parts, then length bytes of fd from offset; false when a small file could
  // not be read whole (it shrank).
  bool begin(const iovec* parts, int count, int fd, int64_t offset, int64_t length);
  // Sends what the socket takes now, counting it on the pace.
  Result send(int socket, TransferPace& pace);
  // Keeps a descriptor of its own for the file still to send; false when none can be made.
  bool keepFile();
  bool empty() const { return sent_ == bytes_.size() && fileRemaining_ == 0; }
  void clear();

 private:
  std::string bytes_;
  size_t sent_ = 0;
  int file_ = -1;
  bool ownsFile_ = false;
  int64_t fileOffset_ = 0;
  int64_t fileRemaining_ = 0;
};

}  // namespace webserver
