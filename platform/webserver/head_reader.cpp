// Checking a parsed request head.
#include "head_reader.h"

#include <strings.h>

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "webserver/ma_request.h"

namespace webserver {
namespace http = boost::beast::http;

// Turns a parsed request head into a RequestHead and maps failures to HTTP statuses.
// ParserHeaderLimit gives the size limit for the parser; ReadRequestHead then copies and checks
// what was parsed, returning 0 or the status to refuse with. The other two functions translate
// errors met while reading the head or the body.
uint32_t ParserHeaderLimit(const MaLimits& limits) {
  const int line = limits.maxUrl + 64;
  // With maxUrl 4096 and maxHeader 1000 the limit is 4162; with maxHeader 8192 it is 8194.
  return static_cast<uint32_t>((limits.maxHeader > line ? limits.maxHeader : line) + 2);
}

// The checks run in order and the first failure decides the status; head may then be only partly
// filled.
int ReadRequestHead(const RequestParser& parser, const MaLimits& limits, RequestHead& head) {
  const auto& message = parser.get();
  if (message.version() != 10 && message.version() != 11) return 505;
  head.version = message.version();
  head.method = std::string(message.method_string());
  head.methodFlags = MethodFlagsOf(head.method);
  if (message.target().size() > static_cast<size_t>(limits.maxUrl)) return 414;
  size_t fieldBytes = 0;
  for (const auto& field : message) {
    head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    // A field "Host" with the value "a" counts 4 + 1 + 4 = 9 bytes.
    fieldBytes += field.name_string().size() + field.value().size() + 4;
  }
  if (head.fields.size() > static_cast<size_t>(limits.maxNumHeaders) ||
      fieldBytes > static_cast<size_t>(limits.maxHeader)) {
    return 431;
  }
  const auto hosts = std::count_if(head.fields.begin(), head.fields.end(), [](const auto& field) {
    return strcasecmp(field.first.c_str(), "Host") == 0;
  });
  // HTTP/1.1 needs exactly one Host field; HTTP/1.0 may leave it out.
  if (hosts > 1 || (head.version == 11 && hosts == 0)) return 400;
  if (const std::string* coding = head.field("Transfer-Encoding")) {
    // Only plain chunked is accepted; "gzip, chunked" gets 501.
    if (strcasecmp(coding->c_str(), "chunked") != 0) return 501;
  }
  head.chunked = parser.chunked();
  // A missing length, as with a chunked body, counts as 0 and so passes the maxBody test here.
  head.contentLength = parser.content_length() ? static_cast<int64_t>(*parser.content_length()) : 0;
  if (head.contentLength > limits.maxBody) return 413;
  head.keepAlive = message.keep_alive();
  const std::string* expect = head.field("Expect");
  head.expectContinue = expect != nullptr && strcasecmp(expect->c_str(), "100-continue") == 0;
  return head.setTarget(std::string(message.target())) ? 0 : 400;
}

int StatusForHeadError(const boost::system::error_code& ec, const RequestParser& parser,
                       const boost::beast::flat_buffer& buffer) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    // The parser keeps the request line once it has read it whole.
    return parser.get().target().empty() ? 414 : 431;
  }
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::bad_version) {
    const auto data = buffer.cdata();
    const std::string_view text(static_cast<const char*>(data.data()), data.size());
    const size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    // method SP target SP version: a blank inside the target makes the line malformed.
    const bool wellFormed = std::count(line.begin(), line.end(), ' ') == 2 && line.size() >= 8 &&
                            line.compare(line.size() - 8, 5, "HTTP/") == 0 &&
                            std::isdigit(static_cast<unsigned char>(line[line.size() - 3])) &&
                            line[line.size() - 2] == '.' &&
                            std::isdigit(static_cast<unsigned char>(line.back()));
    // "GET / HTTP/2.0" is well formed and gets 505; "GET /a b HTTP/1.1" has three blanks and gets
    // 400.
    if (wellFormed) return 505;
  }
  return 400;
}

// The result 0 is left for errors outside the parser's category and for a body cut short.
int StatusForBodyError(const boost::system::error_code& ec) {
  if (ec == boost::asio::error::timed_out) return 408;
  if (ec == http::error::body_limit) return 413;
  // An error of the parser's category means a malformed body, except the two that say the data
  // ended early.
  if (ec.category() == make_error_code(http::error::body_limit).category() &&
      ec != http::error::partial_message && ec != http::error::end_of_stream) {
    return 400;
  }
  return 0;
}

}  // namespace webserver
