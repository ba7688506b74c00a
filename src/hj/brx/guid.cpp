/*
 * Turns GUIDs into their braced text and back. Parse and ToString walk the same fixed sequence of
 * groups, one reading through a shared position, the other appending, so a change to the form must
 * be made in both.
 */
#include "hj/brx/guid.h"

#include <cstring>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/make_guid.h"

namespace hj::brx {

namespace {

// 32 digits, 4 hyphens and 2 braces.
constexpr uint32_t kTextLength = 38;
constexpr wchar_t kDigits[] = L"0123456789ABCDEF";

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at text[at]; each character is checked by
// hand (no sign, blank or prefix is a digit).
uint32_t ReadHex(const WString& text, uint32_t& at, uint32_t digits) {
  // Eight digits fill the 32 bits exactly; callers ask for no more, so the shift loses nothing.
  uint32_t value = 0;
  for (uint32_t i = 0; i < digits; ++i, ++at) {
    const int digit = HexValue(text[at]);
    if (digit < 0) HJ_THROW(exception::BadGuidString());
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

void Expect(const WString& text, uint32_t& at, wchar_t c) {
  if (text[at++] != c) HJ_THROW(exception::BadGuidString());
}

void WriteHex(WString& out, uint32_t value, uint32_t digits) {
  // Takes the highest digit first: 0xAB with 2 digits gives shift 4 for 'A', then shift 0 for 'B'.
  for (uint32_t shift = digits * 4; shift != 0;) {
    shift -= 4;
    out.Append(1, kDigits[(value >> shift) & 0xF]);
  }
}

}  // namespace

Guid::Guid() : value_(osdep::MakeGUID()) {}

Guid::Guid(const WString& text) : value_() { Parse(text); }

Guid Guid::Nil() { return Guid(GUID{}); }

void Guid::Parse(const WString& text) {
  // This check keeps every later text[at] in range, since the groups below consume exactly 38
  // characters.
  if (text.Length() != kTextLength) HJ_THROW(exception::BadGuidString());
  // Filled apart from value_, so a throw halfway changes nothing.
  GUID parsed{};
  uint32_t at = 0;
  Expect(text, at, L'{');
  parsed.Data1 = ReadHex(text, at, 8);
  Expect(text, at, L'-');
  parsed.Data2 = static_cast<uint16_t>(ReadHex(text, at, 4));
  Expect(text, at, L'-');
  parsed.Data3 = static_cast<uint16_t>(ReadHex(text, at, 4));
  Expect(text, at, L'-');
  for (uint32_t i = 0; i < 8; ++i) {
    if (i == 2) Expect(text, at, L'-');
    parsed.Data4[i] = static_cast<uint8_t>(ReadHex(text, at, 2));
  }
  Expect(text, at, L'}');
  value_ = parsed;
}

WString Guid::ToString() const {
  WString text;
  text.ReserveExact(kTextLength);
  text.Append(1, L'{');
  WriteHex(text, value_.Data1, 8);
  text.Append(1, L'-');
  WriteHex(text, value_.Data2, 4);
  text.Append(1, L'-');
  WriteHex(text, value_.Data3, 4);
  text.Append(1, L'-');
  for (uint32_t i = 0; i < 8; ++i) {
    if (i == 2) text.Append(1, L'-');
    WriteHex(text, value_.Data4[i], 2);
  }
  text.Append(1, L'}');
  return text;
}

bool operator==(const Guid& a, const Guid& b) {
  // The fields fill the 16 bytes without padding, so comparing bytes compares values.
  return std::memcmp(&a.value_, &b.value_, sizeof(GUID)) == 0;
}

}  // namespace hj::brx
