// A request's connection in memory: the body comes from a string and what the
// answer sends collects in another. MaRequestForTest runs requests over it, and
// tests derive from it to make reads or writes fail. One thread at a time.
#pragma once

#include <string>

#include "request_channel.h"

namespace webserver {

class MemoryChannel : public RequestChannel {
 public:
  explicit MemoryChannel(std::string body = "") : body_(std::move(body)) {}

  long readBody(char* buffer, size_t size) override;
  const std::string& peekBody() override { return body_; }
  int bodyFailure() const override { return 0; }
  void sendContinue() override {}
  bool restOfBodySkippable() override { return true; }
  bool write(const iovec* parts, int count) override;
  bool writeFile(const iovec* parts, int count, int fd, int64_t offset, int64_t length) override;

  size_t bodyRead() const { return offset_; }

  std::string sent;  // every byte written

 private:
  std::string body_;
  size_t offset_ = 0;
};

}  // namespace webserver
