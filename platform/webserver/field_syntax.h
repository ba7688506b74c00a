// The bits of HTTP field syntax the host applies to header fields, cookies and
// entity tags from clients and to headers that handlers set: blanks around values,
// the characters of a token, and the bytes that would split a header. Pure;
// thread-safe.
#pragma once

#include <string_view>

namespace webserver {

// text without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// Whether c may appear in a token, such as a header name.
bool IsTokenChar(char c);

// Whether text holds CR, LF or NUL.
bool HasLineBreakOrNul(std::string_view text);

}  // namespace webserver
