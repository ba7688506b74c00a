// Turns the path of a request-target into the one form handlers see: decoded once,
// dot segments resolved, repeated slashes collapsed. Refuses what could reach
// outside the tree or confuse a later join: NUL or control bytes, an encoded '/',
// a backslash, a malformed escape, a ".." above the root. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace webserver {

enum class UriError {
  kNone,
  kNotAbsolute,   // does not begin with '/'
  kBadEscape,     // '%' without two hexadecimal digits
  kControlByte,   // NUL or another control byte, literal or encoded
  kEncodedSlash,  // "%2F"
  kBackslash,     // '\', literal or encoded
  kAboveRoot,     // ".." past the first segment
};

// path: the request-target up to '?', as received. On success out holds the
// normalised path, which begins with '/' and keeps a trailing '/'.
UriError NormaliseUriPath(std::string_view path, std::string& out);

}  // namespace webserver
