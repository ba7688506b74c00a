#include "hj/brx/osdep/integer_text.h"

#include "hj/brx/exception.h"

namespace hj::brx::osdep::integer_text {

namespace {

constexpr wchar_t kDigits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void CheckRadix(uint32_t radix) {
  if (radix < 2 || radix > 36) HJ_THROW(exception::UnableToConvert());
}

uint64_t WidthMask(uint32_t bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

// The digit value of an ASCII letter or digit, else a value no radix accepts.
uint32_t DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return static_cast<uint32_t>(c - L'0');
  if (c >= L'a' && c <= L'z') return static_cast<uint32_t>(c - L'a' + 10);
  if (c >= L'A' && c <= L'Z') return static_cast<uint32_t>(c - L'A' + 10);
  return 36;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Steps over blanks, one '-', one '+' and, in radix 16, a "0x" that is
// followed by at least one more character. False when only blanks remain.
bool SkipSignAndPrefix(const WString& text, uint32_t radix, uint32_t& at, bool& negative) {
  const uint32_t length = text.Length();
  while (at < length && IsBlank(text[at])) ++at;
  if (at == length) return false;
  if (text[at] == L'-') {
    negative = true;
    ++at;
  }
  if (at < length && text[at] == L'+') ++at;
  if (radix == 16 && length - at >= 3 && text[at] == L'0' &&
      (text[at + 1] == L'x' || text[at + 1] == L'X')) {
    at += 2;
  }
  return true;
}

}  // namespace

uint64_t Parse(const WString& text, uint32_t radix, uint32_t bits, bool isSigned) {
  CheckRadix(radix);
  uint32_t at = 0;
  bool negative = false;
  if (!SkipSignAndPrefix(text, radix, at, negative)) return 0;
  if (at < text.Length() && DigitValue(text[at]) >= radix) return 0;  // no number at all

  const uint64_t max = WidthMask(bits);
  uint64_t value = 0;
  for (; at < text.Length(); ++at) {
    const uint32_t digit = DigitValue(text[at]);
    if (digit >= radix) break;
    if (value > (max - digit) / radix) HJ_THROW(exception::UnableToConvert());
    value = value * radix + digit;
  }
  if (radix != 10) return value;  // the bit pattern; a '-' does not count
  const uint64_t result = negative ? (0 - value) & max : value;
  if (isSigned) {
    const bool resultNegative = (result >> (bits - 1) & 1) != 0;
    if (resultNegative != negative) HJ_THROW(exception::UnableToConvert());
  }
  return result;
}

WString Format(uint64_t bitPattern, uint32_t radix, uint32_t bits, bool isSigned) {
  CheckRadix(radix);
  const uint64_t mask = WidthMask(bits);
  uint64_t value = bitPattern & mask;
  const bool minus = isSigned && radix == 10 && (value >> (bits - 1) & 1) != 0;
  if (minus) value = (0 - value) & mask;  // the magnitude, also of the most negative value

  wchar_t buffer[66];
  wchar_t* first = buffer + sizeof buffer / sizeof buffer[0];
  do {
    *--first = kDigits[value % radix];
    value /= radix;
  } while (value != 0);
  if (minus) *--first = L'-';
  return WString(first, buffer + sizeof buffer / sizeof buffer[0]);
}

}  // namespace hj::brx::osdep::integer_text
