// The open document of a request: its descriptor, facts and entity tag, and the
// byte range the client asked for. One thread at a time, like the request.
#pragma once

#include <cstdint>
#include <string>

#include "webserver/ma_request.h"

namespace webserver {

// One byte range of a document.
struct ByteRange {
  int64_t offset = 0;
  int64_t length = 0;
};

enum class RangeResult { kWhole, kPartial, kUnsatisfiable };

// Parses a Range header value against a document of size bytes. Only a single
// "bytes=" range is honoured; several ranges or a malformed value give kWhole.
RangeResult ParseRange(const std::string& header, int64_t size, ByteRange& range);

class Document {
 public:
  Document() = default;
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // 0, or -1 with errno set when it is not a readable regular file (EISDIR for a
  // directory, ENODEV for another kind).
  int open(const char* path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  int read(char* buffer, int size);                        // from the read position
  long readAt(char* buffer, size_t size, int64_t offset);  // positioned; -1 on failure
  const MprFileInfo& info() const { return info_; }
  const std::string& etag() const { return etag_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  MprFileInfo info_;
  std::string etag_;
  std::string path_;
};

}  // namespace webserver
