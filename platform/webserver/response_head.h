// Formats the status line and header fields of an answer from what the response
// decided (code, framing, document facts, the handler's headers), adding Date and
// Server unless the handler set them. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace webserver {

enum class Framing {
  kLength,   // Content-Length
  kChunked,  // Transfer-Encoding: chunked
  kClose,    // the body ends with the connection
  kNone,     // no body (1xx, 204, 304)
};

struct ResponseHeadFields {
  int version = 11;
  int code = 200;
  std::string mimeType;  // empty: no Content-Type
  Framing framing = Framing::kLength;
  int64_t contentLength = 0;
  bool keepAlive = true;
  bool dontCache = false;
  std::string etag;         // of a document; empty for none
  time_t lastModified = 0;  // of a document; 0 for none
  bool acceptRanges = false;
  std::string contentRange;                                // the value, or empty
  std::vector<std::pair<std::string, std::string>> extra;  // the handler's, in order
};

std::string FormatResponseHead(const ResponseHeadFields& fields);

}  // namespace webserver
