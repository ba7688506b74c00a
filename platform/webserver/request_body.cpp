// Pulling a request body.
#include "request_body.h"

namespace webserver {

int RequestBody::read(char* buffer, int size) {
  if (failed_) return -1;
  if (buffer == nullptr || size <= 0 || remaining() <= 0) return 0;
  if (!continued_) channel_.sendContinue();
  continued_ = true;
  int done = 0;
  while (done < size && remaining() > 0) {
    const long n = channel_.readBody(buffer + done, static_cast<size_t>(size - done));
    if (n < 0) {
      failed_ = true;
      failureStatus_ = channel_.bodyFailure();
      return done > 0 ? done : -1;
    }
    if (n == 0) {  // the body ended early: the parser saw the end of a chunked body
      length_ = delivered_;
      break;
    }
    done += static_cast<int>(n);
    delivered_ += n;
  }
  return done;
}

}  // namespace webserver
