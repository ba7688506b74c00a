// What a request needs of its connection: its body bytes and a way to send. The
// connection implements it over a socket, tests over memory. Used by one thread at
// a time, the request's; the abort handler is called from another.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace webserver {

class RequestChannel {
 public:
  virtual ~RequestChannel() = default;

  // Reads up to size body bytes, waiting for at least one; 0 at the end of the body,
  // -1 when it failed (see bodyFailure).
  virtual long readBody(char* buffer, size_t size) = 0;
  // Body bytes already received and not yet read; they stay readable.
  virtual const std::string& peekBody() = 0;
  // The HTTP status that answers the body's failure (408 timeout, 413 too large,
  // 400 malformed), or 0 when the client went away.
  virtual int bodyFailure() const = 0;
  // Sends "100 Continue" once, before the first body read when the client asked.
  virtual void sendContinue() = 0;
  // Whether the body bytes still unread can be skipped after the answer, so that
  // the connection may serve another request (not when they are many, or when the
  // client still waits for "100 Continue").
  virtual bool restOfBodySkippable() = 0;

  // Sends every byte or fails; after a failure everything fails.
  virtual bool write(const iovec* parts, int count) = 0;
  // Sends the parts and then length bytes of the file from offset: the end of the
  // answer, after which nothing is written. What the client does not take at once
  // may be sent after the request has ended (the channel keeps its own descriptor).
  virtual bool writeFile(const iovec* parts, int count, int fd, int64_t offset, int64_t length) = 0;

  // MaRequest::setAbortHandler. A channel that cannot tell never calls it.
  virtual void setAbortHandler(std::function<void()> /*abort*/) {}
};

}  // namespace webserver
