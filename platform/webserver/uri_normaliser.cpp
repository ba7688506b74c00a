// Normalisation of request paths.
#include "uri_normaliser.h"

#include <vector>

#include "percent_decoding.h"

namespace webserver {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// One decoding pass that refuses what must never reach a handler.
UriError Decode(std::string_view path, std::string& decoded) {
  decoded.clear();
  decoded.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    bool escaped = false;
    if (c == '%') {
      if (i + 2 >= path.size() || HexValue(path[i + 1]) < 0 || HexValue(path[i + 2]) < 0) {
        return UriError::kBadEscape;
      }
      c = static_cast<unsigned char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
      escaped = true;
    }
    if (IsControl(c)) return UriError::kControlByte;
    if (c == '\\') return UriError::kBackslash;
    if (c == '/' && escaped) return UriError::kEncodedSlash;
    decoded.push_back(static_cast<char>(c));
  }
  return UriError::kNone;
}

}  // namespace

UriError NormaliseUriPath(std::string_view path, std::string& out) {
  out.clear();
  if (path.empty() || path[0] != '/') return UriError::kNotAbsolute;
  std::string decoded;
  const UriError error = Decode(path, decoded);
  if (error != UriError::kNone) return error;

  std::vector<std::string_view> segments;
  const std::string_view text(decoded);
  bool trailingSlash = false;
  size_t start = 1;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    const bool last = end == text.size();
    if (segment == "..") {
      if (segments.empty()) return UriError::kAboveRoot;
      segments.pop_back();
      trailingSlash = true;
    } else if (segment == "." || segment.empty()) {
      trailingSlash = trailingSlash || last || segment == ".";
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    start = end + 1;
  }
  out.reserve(decoded.size());
  for (const std::string_view segment : segments) {
    out.push_back('/');
    out.append(segment);
  }
  if (out.empty() || trailingSlash) out.push_back('/');
  return UriError::kNone;
}

const char* UriErrorText(UriError error) {
  switch (error) {
    case UriError::kNone:
      return "no error";
    case UriError::kNotAbsolute:
      return "the path does not begin with '/'";
    case UriError::kBadEscape:
      return "malformed percent escape";
    case UriError::kControlByte:
      return "control byte in the path";
    case UriError::kEncodedSlash:
      return "encoded '/' in the path";
    case UriError::kBackslash:
      return "backslash in the path";
    case UriError::kAboveRoot:
      return "the path leads above the root";
  }
  return "unknown error";
}

}  // namespace webserver
