// Checking a parsed request head.
#include "head_reader.h"

#include <strings.h>

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <cstring>

#include "uri_normaliser.h"
#include "webserver/ma_request.h"

namespace webserver {
namespace http = boost::beast::http;

namespace {

struct MethodFlag {
  const char* method;
  int flag;
};

constexpr MethodFlag kMethods[] = {
    {"DELETE", MA_METHOD_DELETE}, {"GET", MA_METHOD_GET},   {"HEAD", MA_METHOD_HEAD}, {"OPTIONS", MA_METHOD_OPTIONS},
    {"POST", MA_METHOD_POST},     {"PUT", MA_METHOD_PUT}, {"TRACE", MA_METHOD_TRACE},
};

int MethodFlags(const std::string& method) {
  for (const MethodFlag& entry : kMethods) {
    if (method == entry.method) return entry.flag;
  }
  return 0;
}

// The path of an origin-form or absolute-form target; false for any other form.
bool SplitTarget(const std::string& target, std::string& path, std::string& query) {
  std::string rest = target;
  if (strncasecmp(rest.c_str(), "http://", 7) == 0 || strncasecmp(rest.c_str(), "https://", 8) == 0) {
    const size_t slash = rest.find('/', rest.find("//") + 2);
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;
  const size_t mark = rest.find('?');
  path = rest.substr(0, mark);
  query = mark == std::string::npos ? "" : rest.substr(mark + 1);
  return true;
}

}  // namespace

uint32_t ParserHeaderLimit(const MaLimits& limits) {
  const int line = limits.maxUrl + 64;
  return static_cast<uint32_t>((limits.maxHeader > line ? limits.maxHeader : line) + 2);
}

int ReadRequestHead(const RequestParser& parser, const MaLimits& limits, RequestHead& head) {
  const auto& message = parser.get();
  if (message.version() != 10 && message.version() != 11) return 505;
  head.version = message.version();
  head.method = std::string(message.method_string());
  head.methodFlags = MethodFlags(head.method);
  head.target = std::string(message.target());
  if (head.target.size() > static_cast<size_t>(limits.maxUrl)) return 414;
  size_t fieldBytes = 0;
  for (const auto& field : message) {
    head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    fieldBytes += field.name_string().size() + field.value().size() + 4;
  }
  if (head.fields.size() > static_cast<size_t>(limits.maxNumHeaders) || fieldBytes > static_cast<size_t>(limits.maxHeader)) {
    return 431;
  }
  if (head.version == 11 && head.field("Host") == nullptr) return 400;
  if (const std::string* coding = head.field("Transfer-Encoding")) {
    if (strcasecmp(coding->c_str(), "chunked") != 0) return 501;
  }
  head.chunked = parser.chunked();
  head.contentLength = parser.content_length() ? static_cast<int64_t>(*parser.content_length()) : 0;
  if (head.contentLength > limits.maxBody) return 413;
  head.keepAlive = message.keep_alive();
  const std::string* expect = head.field("Expect");
  head.expectContinue = expect != nullptr && strcasecmp(expect->c_str(), "100-continue") == 0;
  std::string rawPath;
  if (!SplitTarget(head.target, rawPath, head.query)) return 400;
  return NormaliseUriPath(rawPath, head.path) == UriError::kNone ? 0 : 400;
}

int StatusForHeadError(const boost::system::error_code& ec, const boost::beast::flat_buffer& buffer,
                       const MaLimits& limits) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    const auto data = buffer.cdata();
    const std::string_view text(static_cast<const char*>(data.data()), data.size());
    const size_t lineEnd = text.find("\r\n");
    const size_t longest = static_cast<size_t>(limits.maxUrl) + 64;
    return lineEnd == std::string_view::npos ? (text.size() > longest ? 414 : 431) : (lineEnd > longest ? 414 : 431);
  }
  return 400;
}

int StatusForBodyError(const boost::system::error_code& ec) {
  if (ec == boost::asio::error::timed_out) return 408;
  if (ec == http::error::body_limit) return 413;
  if (ec.category() == make_error_code(http::error::body_limit).category() && ec != http::error::partial_message &&
      ec != http::error::end_of_stream) {
    return 400;
  }
  return 0;
}

}  // namespace webserver
