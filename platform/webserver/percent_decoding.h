// Percent-decoding shared by the URI normaliser, form parsing and maUrlDecode, and
// the escaping of a decoded path for a Location.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace webserver {

// The byte that the escape "%xx" at text[at] stands for, or -1 when no two
// hexadecimal digits follow the '%'.
int EscapedByte(std::string_view text, size_t at);

// Decodes "%xx" escapes (and, with plusIsSpace, '+' as a space) into out. An
// invalid escape is copied as it is and makes the result false.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out);

// The path with every byte escaped that may not stand as it is in a URL path
// ('%', '?', '#', blanks, controls, non-ASCII, ...); '/' stays.
std::string PercentEncodePath(std::string_view path);

}  // namespace webserver
