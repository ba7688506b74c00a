// A request's connection in memory: the body comes from a string, what is sent
// collects in another; a write can be made to fail. For tests of MaRequest.
#pragma once

#include <string>

#include "request_channel.h"

class FakeChannel : public webserver::RequestChannel {
 public:
  explicit FakeChannel(std::string body = "") : body_(std::move(body)) {}

  long readBody(char* buffer, size_t size) override {
    if (failAfter_ >= 0 && offset_ >= static_cast<size_t>(failAfter_)) return -1;
    const size_t n = std::min({size, body_.size() - offset_, readLimit_});
    body_.copy(buffer, n, offset_);
    offset_ += n;
    return static_cast<long>(n);
  }
  const std::string& peekBody() override { return body_; }
  int bodyFailure() const override { return failureStatus_; }
  void sendContinue() override { ++continues; }
  bool write(const iovec* parts, int count) override {
    if (failWrites) return false;
    for (int i = 0; i < count; ++i) sent.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
    ++writes;
    return true;
  }

  // The body fails after bytes bytes with status (0: the client left).
  void failBodyAfter(long bytes, int status) {
    failAfter_ = bytes;
    failureStatus_ = status;
  }
  void limitReads(size_t bytes) { readLimit_ = bytes; }

  std::string sent;
  int writes = 0;
  int continues = 0;
  bool failWrites = false;

 private:
  std::string body_;
  size_t offset_ = 0;
  size_t readLimit_ = std::string::npos;
  long failAfter_ = -1;
  int failureStatus_ = 0;
};
