// Lookups in a request head, and its target.
#include "request_head.h"

#include <strings.h>

#include "uri_normaliser.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_string.h"

namespace webserver {
namespace {

struct MethodFlag {
  const char* method;
  int flag;
};

constexpr MethodFlag kMethods[] = {
    {"DELETE", MA_METHOD_DELETE},   {"GET", MA_METHOD_GET},   {"HEAD", MA_METHOD_HEAD},
    {"OPTIONS", MA_METHOD_OPTIONS}, {"POST", MA_METHOD_POST}, {"PUT", MA_METHOD_PUT},
    {"TRACE", MA_METHOD_TRACE},
};

}  // namespace

int MethodFlagsOf(const std::string& method) {
  for (const MethodFlag& entry : kMethods) {
    // The comparison is exact, so "get" is an unknown method and gives 0.
    if (method == entry.method) return entry.flag;
  }
  return 0;
}

const std::string* RequestHead::field(const char* name) const {
  for (const auto& item : fields) {
    // The first match wins when a field is repeated. The pointer goes into fields and holds only
    // while that vector is unchanged.
    if (mprStrCmpAnyCase(item.first.c_str(), name) == 0) return &item.second;
  }
  return nullptr;
}

bool RequestHead::setTarget(const std::string& requestTarget) {
  target = requestTarget;
  // Works on a copy so that target keeps the text as received, even when the result is false.
  std::string rest = requestTarget;
  if (strncasecmp(rest.c_str(), "http://", 7) == 0 ||
      strncasecmp(rest.c_str(), "https://", 8) == 0) {
    // The path begins after the authority; without one it is "/", before any query.
    const size_t end = rest.find_first_of("/?", rest.find("//") + 2);
    rest = end == std::string::npos ? "/"
           : rest[end] == '?'       ? "/" + rest.substr(end)
                                    : rest.substr(end);
  }
  // Turns away forms such as "*" or "host:443".
  if (rest.empty() || rest[0] != '/') return false;
  const size_t mark = rest.find('?');
  query = mark == std::string::npos ? "" : rest.substr(mark + 1);
  // The query was cut off at a literal '?' before any decoding, so an escaped "%3F" remains part
  // of the path.
  return NormaliseUriPath(std::string_view(rest).substr(0, mark), path) == UriError::kNone;
}

}  // namespace webserver
