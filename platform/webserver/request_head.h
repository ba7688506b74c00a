// What the connection hands the pipeline about one request: the parsed and checked
// request line and header fields. Plain data, owned by the request.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace webserver {

struct RequestHead {
  std::string method;   // as received
  int methodFlags = 0;  // MaMethodFlags
  std::string target;   // the request-target as received
  std::string path;     // normalised and decoded, without the query
  std::string query;    // as received, without '?'
  int version = 11;     // 10 or 11
  std::vector<std::pair<std::string, std::string>> fields;  // in order, names as received
  int64_t contentLength = 0;  // bytes of the body (for a chunked body: after de-chunking)
  bool chunked = false;
  bool keepAlive = true;  // what the client asked for
  bool expectContinue = false;
  bool mayKeepAlive = true;  // the server lets the connection serve another request
  std::string remoteAddress;
  uint16_t remotePort = 0;
  std::string localAddress;
  uint16_t localPort = 0;

  // The first field of that name (ignoring case), or null.
  const std::string* field(const char* name) const;
  // Sets target, path and query from an origin-form or absolute-form target; false
  // when it has another form or its path is refused (see NormaliseUriPath).
  bool setTarget(const std::string& requestTarget);
};

// The MaMethodFlags value of a request-line method, 0 for an unknown one.
int MethodFlagsOf(const std::string& method);

}  // namespace webserver
