// Feeds arbitrary request paths to the URI normaliser and checks what it accepts:
// rooted, no empty, "." or ".." segments, no control byte or backslash, and
// unchanged by a second pass when it holds no '%'.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "uri_normaliser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  std::string out;
  if (webserver::NormaliseUriPath(path, out) != webserver::UriError::kNone) return 0;
  Check(!out.empty() && out[0] == '/');
  Check(out.find("//") == std::string::npos);
  Check(out.find('\\') == std::string::npos);
  for (const char c : out) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  size_t start = 1;
  while (start < out.size()) {
    size_t end = out.find('/', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view segment = std::string_view(out).substr(start, end - start);
    Check(segment != "." && segment != "..");
    start = end + 1;
  }
  if (out.find('%') == std::string::npos) {
    std::string again;
    Check(webserver::NormaliseUriPath(out, again) == webserver::UriError::kNone && again == out);
  }
  return 0;
}
