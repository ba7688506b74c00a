// Percent-decoding of URL text.
#include "percent_decoding.h"

#include <cstring>

#include "webserver/ma_url.h"

namespace webserver {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 3986 pchar less the escape itself, plus '/'.
bool StandsInAPath(unsigned char c) {
  // The argument is unsigned so that bytes from 0x80 up match none of the ranges.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

}  // namespace

std::string PercentEncodePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // strchr also finds the terminator of its string, so without the first test a NUL byte would
    // pass unescaped.
    if (byte != 0 && StandsInAPath(byte)) {
      out += c;
    } else {
      out += '%';
      // High half first: a blank, 0x20, becomes "%20".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

int EscapedByte(std::string_view text, size_t at) {
  // Two characters must follow the '%': in "%4" at 0, 2 >= 2 fails it, while "%41" passes and
  // gives 4 * 16 + 1 = 65.
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  const int high = HexValue(text[at + 1]);
  const int low = HexValue(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Makes one pass, so "%2541" becomes "%41" and is not decoded again. out is cleared first and must
// not be the storage behind text.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out) {
  out.clear();
  out.reserve(text.size());
  bool valid = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int escaped = c == '%' ? EscapedByte(text, i) : -1;
    if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else if (escaped >= 0) {
      out.push_back(static_cast<char>(escaped));
      i += 2;
    } else {
      out.push_back(c);
      // A '%' that gets here began no valid escape; decoding goes on, but the result stays false.
      valid = valid && c != '%';
    }
  }
  return valid;
}

}  // namespace webserver

char* maUrlDecode(char* decoded, int size, const char* url, bool isUrl, bool) {
  if (decoded == nullptr || size <= 0) return decoded;
  std::string out;
  webserver::PercentDecode(url == nullptr ? "" : url, !isUrl, out);
  // One byte is kept for the terminator: with size 4, "hello" becomes "hel". Decoding into out
  // first also lets url and decoded be the same buffer.
  const size_t kept =
      out.size() < static_cast<size_t>(size - 1) ? out.size() : static_cast<size_t>(size - 1);
  std::memcpy(decoded, out.data(), kept);
  decoded[kept] = '\0';
  return decoded;
}
