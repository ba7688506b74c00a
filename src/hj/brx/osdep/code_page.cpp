/*
 * Converts between bytes and wide characters in two passes: ConvertedLength counts, then
 * ConvertText writes into a buffer of that size. For the system code page both passes share the
 * same decoding step or length rule, so a change to one of these keeps count and output in
 * agreement. WideToAnsi and AnsiToWide run both passes and add the terminator.
 */
#include "hj/brx/osdep/code_page.h"

#include <cstddef>
#include <cstring>

#include "hj/brx/exception.h"
#include "hj/brx/safe_integer.h"

namespace hj::brx::osdep {

namespace {

constexpr uint32_t kEscapeBase = 0xDC00;  // an invalid byte b becomes U+DC00 + b (b >= 0x80)
constexpr char kReplacement = '?';

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Lead bytes of multi-byte sequences: range, sequence length, smallest code
// point (shorter forms are overlong) and the lead's payload bits.
struct LeadByte {
  unsigned char low, high;
  uint32_t length, minimum, payload;
};
// C0 and C1 are left out because they could start only overlong forms, and F5 upwards because they
// would exceed U+10FFFF.
constexpr LeadByte kLeadBytes[] = {
    {0xC2, 0xDF, 2, 0x80, 0x1F}, {0xE0, 0xEF, 3, 0x800, 0x0F}, {0xF0, 0xF4, 4, 0x10000, 0x07}};

// Length of the valid UTF-8 sequence at `at`, or 0. Overlong forms, encoded
// surrogates (they would collide with the escapes) and values past U+10FFFF
// are not valid.
uint32_t ValidSequenceLength(const unsigned char* at, const unsigned char* end,
                             uint32_t& codePoint) {
  codePoint = at[0];
  if (at[0] < 0x80) return 1;
  for (const LeadByte& lead : kLeadBytes) {
    if (at[0] < lead.low || at[0] > lead.high) continue;
    if (end - at < static_cast<ptrdiff_t>(lead.length)) return 0;
    codePoint &= lead.payload;
    for (uint32_t i = 1; i < lead.length; ++i) {
      if (!IsContinuation(at[i])) return 0;
      // Each continuation byte adds six bits: E2 82 AC starts with payload 2, becomes 0x82 and
      // ends as U+20AC.
      codePoint = codePoint << 6 | (at[i] & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The minimum catches what the lead byte alone cannot: E0 80 80 yields 0, below 0x800. ED B2
    // 80 would yield U+DC80, the escape of byte 80, and is refused as a surrogate.
    return codePoint < lead.minimum || codePoint > 0x10FFFF || surrogate ? 0 : lead.length;
  }
  return 0;
}

// Bytes of the system-code-page form of one wide character.
uint32_t EncodedLength(uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xDC80 && c <= 0xDCFF) return 1;  // an escaped byte
  if (c >= 0xD800 && c <= 0xDFFF) return 1;  // a lone surrogate: '?'
  // The surrogate tests have to come before this one, or those values would be counted as three
  // bytes.
  if (c < 0x10000) return 3;
  return c <= 0x10FFFF ? 4 : 1;
}

char* Encode(uint32_t c, char* out) {
  const uint32_t length = EncodedLength(c);
  if (length == 1) {
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else {
      *out++ = c >= 0xDC80 && c <= 0xDCFF ? static_cast<char>(c - kEscapeBase) : kReplacement;
    }
    return out;
  }
  static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Fills from the last byte backwards, six bits at a time; what remains of c fits beside the lead
  // bits. U+00E9 gives A9 first, leaves 3, and the lead becomes C3.
  for (uint32_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = static_cast<char>(kLead[length] | c);
  return out + length;
}

// GetCodePageID accepts cp932 by name, so the conversions need this check of their own to reject
// it.
void RequireConvertible(uint32_t codePage) {
  if (codePage != kCodePageSystem && codePage != kCodePageUsAscii)
    HJ_THROW(exception::InvalidLocale());
}

}  // namespace

uint32_t GetCodePageID(const char* name) {
  if (name == nullptr || *name == '\0') return kCodePageSystem;
  if (std::strcmp(name, "US-ASCII") == 0) return kCodePageUsAscii;
  if (std::strcmp(name, "cp932") == 0) return kCodePageCp932;
  HJ_THROW(exception::InvalidLocale());
}

uint32_t DecodeSystemChar(const char*& cursor, const char* end) {
  const auto* at = reinterpret_cast<const unsigned char*>(cursor);
  uint32_t codePoint = 0;
  const uint32_t length =
      ValidSequenceLength(at, reinterpret_cast<const unsigned char*>(end), codePoint);
  // Just one byte is consumed, and decoding starts afresh at the next: E2 82 41 gives U+DCE2,
  // U+DC82 and "A". ASCII bytes are valid by themselves, so the escaped byte is at least 0x80.
  if (length == 0) {
    ++cursor;
    return kEscapeBase + at[0];
  }
  cursor += length;
  return codePoint;
}

uint32_t ConvertedLength(const char* text, uint32_t length, uint32_t codePage) {
  RequireConvertible(codePage);
  // US-ASCII conversion writes one character for each one read, replacements included, so nothing
  // needs scanning.
  if (codePage == kCodePageUsAscii) return length;
  uint32_t count = 0;
  for (const char *at = text, *end = text + length; at != end; ++count) DecodeSystemChar(at, end);
  return count;
}

wchar_t* ConvertText(const char* text, uint32_t length, uint32_t codePage, wchar_t* out) {
  RequireConvertible(codePage);
  for (const char *at = text, *end = text + length; at != end;) {
    const auto byte = static_cast<unsigned char>(*at);
    if (codePage == kCodePageUsAscii) {
      *out++ = byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(kReplacement);
      ++at;
    } else {
      *out++ = static_cast<wchar_t>(DecodeSystemChar(at, end));
    }
  }
  return out;
}

uint32_t ConvertedLength(const wchar_t* text, uint32_t length, uint32_t codePage) {
  RequireConvertible(codePage);
  if (codePage == kCodePageUsAscii) return length;
  // A character can take four bytes, so a 32-bit length can give a byte count beyond 32 bits; the
  // checked sum throws instead of wrapping to a buffer that is too small.
  SafeInteger<uint32_t> bytes(0u);
  for (uint32_t i = 0; i < length; ++i) bytes += EncodedLength(static_cast<uint32_t>(text[i]));
  return bytes;
}

char* ConvertText(const wchar_t* text, uint32_t length, uint32_t codePage, char* out) {
  RequireConvertible(codePage);
  for (uint32_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (codePage == kCodePageUsAscii) {
      *out++ = c < 0x80 ? static_cast<char>(c) : kReplacement;
    } else {
      out = Encode(c, out);
    }
  }
  return out;
}

namespace {

template <typename To, typename From>
std::unique_ptr<To[]> ConvertToArray(const From* text, uint32_t length, const char* codePageName) {
  const uint32_t codePage = GetCodePageID(codePageName);
  // Null text counts as empty whatever length was passed, and the result is still an array holding
  // the terminator.
  if (text == nullptr) length = 0;
  const uint32_t converted = ConvertedLength(text, length, codePage);
  // The extra element is for the terminator, stored at the end pointer that ConvertText returns.
  // The addition is checked so that the largest count cannot wrap to an empty array.
  std::unique_ptr<To[]> result(new To[SafeInteger<uint32_t>(converted, 1u)]);
  *ConvertText(text, length, codePage, result.get()) = To();
  return result;
}

}  // namespace

std::unique_ptr<char[]> WideToAnsi(const wchar_t* text, uint32_t length, const char* codePageName) {
  return ConvertToArray<char>(text, length, codePageName);
}

std::unique_ptr<wchar_t[]> AnsiToWide(const char* text, uint32_t length, const char* codePageName) {
  return ConvertToArray<wchar_t>(text, length, codePageName);
}

}  // namespace hj::brx::osdep
