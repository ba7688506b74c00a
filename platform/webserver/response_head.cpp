// The head of an answer.
#include "response_head.h"

#include <strings.h>

#include "http_date.h"
#include "http_status.h"
#include "mime_types.h"

namespace webserver {
namespace {

// Builds the answer's head as one string: the status line, the fields in a fixed order, then the
// blank line that ends it. The framing decides which body fields appear. The handler's headers go
// in last, so the defaults for Date, Server and Cache-Control are first checked against them by
// name, ignoring case.
bool HasExtra(const ResponseHeadFields& fields, const char* name) {
  for (const auto& header : fields.extra) {
    if (strcasecmp(header.first.c_str(), name) == 0) return true;
  }
  return false;
}

void Add(std::string& head, const char* name, const std::string& value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string FormatResponseHead(const ResponseHeadFields& fields) {
  std::string head;
  head.reserve(256);
  head.append(fields.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ")
      .append(std::to_string(fields.code))
      .append(" ")
      .append(HttpReason(fields.code))
      .append("\r\n");
  if (!HasExtra(fields, "Date")) Add(head, "Date", CurrentHttpDate());
  if (!HasExtra(fields, "Server")) Add(head, "Server", "hjwebserver");
  if (!fields.mimeType.empty() && fields.framing != Framing::kNone) {
    Add(head, "Content-Type", ContentTypeValue(fields.mimeType));
  }
  if (fields.framing == Framing::kLength)
    Add(head, "Content-Length", std::to_string(fields.contentLength));
  if (fields.framing == Framing::kChunked) Add(head, "Transfer-Encoding", "chunked");
  if (!fields.contentRange.empty()) Add(head, "Content-Range", fields.contentRange);
  if (fields.acceptRanges) Add(head, "Accept-Ranges", "bytes");
  if (!fields.etag.empty()) Add(head, "ETag", fields.etag);
  if (fields.lastModified != 0) Add(head, "Last-Modified", FormatHttpDate(fields.lastModified));
  if (fields.dontCache && !HasExtra(fields, "Cache-Control"))
    Add(head, "Cache-Control", "no-cache");
  // HTTP/1.1 connections persist by default, so version 11 with keepAlive set and a known length
  // gets no Connection field, while version 10 has to say keep-alive. Framing kClose forces close
  // even when keepAlive is true, because the client finds the end of the body that way.
  const bool closes = !fields.keepAlive || fields.framing == Framing::kClose;
  if (closes)
    Add(head, "Connection", "close");
  else if (fields.version == 10)
    Add(head, "Connection", "keep-alive");
  for (const auto& header : fields.extra) Add(head, header.first.c_str(), header.second);
  head.append("\r\n");
  return head;
}

}  // namespace webserver
