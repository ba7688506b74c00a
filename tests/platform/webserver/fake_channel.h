// The host's connection in memory with failures to order: the body can fail after
// some bytes or come in short reads, writes can fail, and continues and writes are
// counted. For tests of MaRequest.
#pragma once

#include <algorithm>
#include <string>

#include "memory_channel.h"

class FakeChannel : public webserver::MemoryChannel {
 public:
  explicit FakeChannel(std::string body = "") : MemoryChannel(std::move(body)) {}

  long readBody(char* buffer, size_t size) override {
    if (failAfter_ >= 0 && bodyRead() >= static_cast<size_t>(failAfter_)) return -1;
    return MemoryChannel::readBody(buffer, std::min(size, readLimit_));
  }
  int bodyFailure() const override { return failureStatus_; }
  void sendContinue() override { ++continues; }
  bool write(const iovec* parts, int count) override {
    if (failWrites) return false;
    ++writes;
    return MemoryChannel::write(parts, count);
  }

  // The body fails after bytes bytes with status (0: the client left).
  void failBodyAfter(long bytes, int status) {
    failAfter_ = bytes;
    failureStatus_ = status;
  }
  void limitReads(size_t bytes) { readLimit_ = bytes; }

  int writes = 0;
  int continues = 0;
  bool failWrites = false;

 private:
  size_t readLimit_ = std::string::npos;
  long failAfter_ = -1;
  int failureStatus_ = 0;
};
