// Normalisation of request paths.
#include "uri_normaliser.h"

#include <vector>

#include "percent_decoding.h"

namespace webserver {
namespace {

// Callers pass an unsigned char; a plain char could be negative for bytes from 0x80 up and would
// then pass as below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// One decoding pass that refuses what must never reach a handler.
UriError Decode(std::string_view path, std::string& decoded) {
  decoded.clear();
  decoded.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    const bool escaped = c == '%';
    if (escaped) {
      const int byte = EscapedByte(path, i);
      if (byte < 0) return UriError::kBadEscape;
      c = static_cast<unsigned char>(byte);
      // Steps over both digits, so a decoded byte is never decoded again: "%2541" yields "%41",
      // not "A".
      i += 2;
    }
    // These tests see the byte after decoding, so "%00" and "%5C" are refused like their literal
    // forms.
    if (IsControl(c)) return UriError::kControlByte;
    if (c == '\\') return UriError::kBackslash;
    // Once decoded it would pass for a separator and split one segment in two.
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

  // The views point into decoded, which must stay unchanged until out is built.
  std::vector<std::string_view> segments;
  const std::string_view text(decoded);
  bool trailingSlash = false;
  size_t start = 1;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    const bool last = end == text.size();
    // Escapes are already gone, so "%2e%2e" counts too. "/a/../.." pops a, then finds nothing left
    // and fails.
    if (segment == "..") {
      if (segments.empty()) return UriError::kAboveRoot;
      segments.pop_back();
      trailingSlash = true;
    } else if (segment == "." || segment.empty()) {
      // An empty segment in the middle, as in "/a//b", vanishes; a last one, as in "/a/", asks for
      // the closing slash.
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
  // For "/" or "/a/.." no segment remains, and this single push gives "/".
  if (out.empty() || trailingSlash) out.push_back('/');
  return UriError::kNone;
}

}  // namespace webserver
