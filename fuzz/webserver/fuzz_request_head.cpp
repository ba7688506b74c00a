// Feeds arbitrary bytes to the request parser as a client would send them, and
// checks every head the host accepts: its path is normalised and rooted, and the
// Location a directory redirect would build from it names no other host.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "head_reader.h"
#include "percent_decoding.h"
#include "webserver/ma_limits.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MaLimits limits = kDefaultMaLimits;
  webserver::RequestParser parser;
  parser.header_limit(webserver::ParserHeaderLimit(limits));
  parser.body_limit(static_cast<uint64_t>(limits.maxBody));
  boost::system::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_header_done()) {
    if (ec) {
      const boost::beast::flat_buffer empty;
      const int status = webserver::StatusForHeadError(ec, parser, empty);
      Check(status >= 400 && status <= 599);
    }
    return 0;
  }
  webserver::RequestHead head;
  const int status = webserver::ReadRequestHead(parser, limits, head);
  if (status != 0) {
    Check(status >= 400 && status <= 599);
    return 0;
  }
  Check(!head.path.empty() && head.path[0] == '/');
  Check(head.path.find("//") == std::string::npos);
  if (head.path.back() == '/') return 0;  // only a path without its slash is redirected
  const std::string location = webserver::PercentEncodePath(head.path) + "/";
  Check(location.compare(0, 2, "//") != 0);
  Check(location.find_first_of("\r\n?#\\") == std::string::npos);
  return 0;
}
