// The body of one request as handlers pull it: counts what was read, has the
// connection send "100 Continue" before the first read, and remembers why a read
// failed.
// One thread at a time, like the request.
#pragma once

#include <cstdint>

#include "request_channel.h"
#include "request_head.h"

namespace webserver {

class RequestBody {
 public:
  RequestBody(RequestChannel& channel, const RequestHead& head)
      : channel_(channel), length_(head.contentLength) {}

  int64_t length() const { return length_; }
  int64_t remaining() const { return length_ - delivered_; }
  // Reads until size bytes or the end; the bytes read, 0 at the end, -1 on failure.
  int read(char* buffer, int size);
  bool failed() const { return failed_; }
  int failureStatus() const { return failureStatus_; }  // 0: the client went away

 private:
  RequestChannel& channel_;
  int64_t length_;
  int64_t delivered_ = 0;
  bool continued_ = false;
  bool failed_ = false;
  int failureStatus_ = 0;
};

}  // namespace webserver
