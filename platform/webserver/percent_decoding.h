// Percent-decoding shared by the URI normaliser, form parsing and maUrlDecode.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace webserver {

// Value of a hexadecimal digit, or -1.
int HexValue(char c);

// Decodes "%xx" escapes (and, with plusIsSpace, '+' as a space) into out. An
// invalid escape is copied as it is and makes the result false.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out);

}  // namespace webserver
