/*
 * Compares and folds narrow and wide text in two ways. The no-case comparisons end in
 * CompareFolded, which draws code points from both ranges through the NextCodePoint overload for
 * the character type, folds each with FoldCase and stops at the first difference. The
 * case-sensitive CompareChars pair uses CompareUnits, which looks at raw code units and decodes
 * nothing. FoldText applies the same fold to build a key.
 */
#include "hj/brx/char_compare.h"

#include <type_traits>

#include "hj/brx/osdep/code_page.h"
#include "hj/brx/osdep/unicode_case.h"
#include "hj/brx/string_base.h"

namespace hj::brx {

namespace {

// ASCII maps here, without the tables: most texts are ASCII only.
bool IsAscii(uint32_t c) { return c < 0x80; }
uint32_t AsciiLowerCase(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Compares instead of subtracting, since an unsigned difference such as 1 - 2 would wrap to a
// large positive number.
int Sign(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Reads one code point of a range and advances the cursor.
uint32_t NextCodePoint(const wchar_t*& cursor, const wchar_t*) {
  return static_cast<uint32_t>(*cursor++);
}
uint32_t NextCodePoint(const char*& cursor, const char* end) {
  return osdep::DecodeSystemChar(cursor, end);
}

template <typename C>
int CompareFolded(const C* a, uint32_t aLength, const C* b, uint32_t bLength) {
  const C* aEnd = a + aLength;
  const C* bEnd = b + bLength;
  while (a != aEnd && b != bEnd) {
    const uint32_t x = FoldCase(NextCodePoint(a, aEnd));
    const uint32_t y = FoldCase(NextCodePoint(b, bEnd));
    if (x != y) return Sign(x, y);
  }
  // At least one range has ended here. Both ended gives 0 - 0 = 0, only a ended 0 - 1 = -1, only b
  // ended 1 - 0 = 1, so a folded prefix sorts first.
  return (a == aEnd ? 0 : 1) - (b == bEnd ? 0 : 1);
}

template <typename C>
int CompareUnits(const C* a, uint32_t aLength, const C* b, uint32_t bLength) {
  const uint32_t common = aLength < bLength ? aLength : bLength;
  for (uint32_t i = 0; i < common; ++i) {
    // The unsigned type makes byte 0xE9 count as 233, above 'z' at 122, whether or not plain char
    // is signed.
    const int sign = Sign(static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(a[i])),
                          static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(b[i])));
    if (sign != 0) return sign;
  }
  return Sign(aLength, bLength);
}

}  // namespace

uint32_t FoldCase(uint32_t codePoint) {
  if (IsAscii(codePoint)) return AsciiLowerCase(codePoint);
  // Upper then lower, so the variants of one letter (final sigma, Kelvin sign) meet.
  return osdep::UnicodeLowerCase(osdep::UnicodeUpperCase(codePoint));
}

// Skips the upper-case step of FoldCase, so a final sigma stays itself here while FoldCase turns
// it into the ordinary small sigma.
uint32_t LowerCase(uint32_t codePoint) {
  if (IsAscii(codePoint)) return AsciiLowerCase(codePoint);
  return osdep::UnicodeLowerCase(codePoint);
}

template <>
int CompareRangesNoCase<wchar_t>(const wchar_t* a, uint32_t aLength, const wchar_t* b,
                                 uint32_t bLength) {
  return CompareFolded(a, aLength, b, bLength);
}

template <>
int CompareRangesNoCase<char>(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
  return CompareFolded(a, aLength, b, bLength);
}

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  return CompareFolded(a, WString::TextLength(a), b, WString::TextLength(b));
}

// Unequal sizes prove nothing here: the Kelvin sign takes three UTF-8 bytes yet folds to the
// one-byte k.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return CompareFolded(a.data(), static_cast<uint32_t>(a.size()), b.data(),
                       static_cast<uint32_t>(b.size())) == 0;
}

std::string FoldText(std::string_view text) {
  std::wstring folded;
  folded.reserve(text.size());
  const char* cursor = text.data();
  const char* end = cursor + text.size();
  while (cursor != end) {
    folded.push_back(static_cast<wchar_t>(FoldCase(NextCodePoint(cursor, end))));
  }
  const NString narrow(WString(folded.data(), static_cast<uint32_t>(folded.size())));
  return std::string(narrow.c_str(), narrow.Length());
}

int CompareChars(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
  return CompareUnits(a, aLength, b, bLength);
}

int CompareChars(const wchar_t* a, uint32_t aLength, const wchar_t* b, uint32_t bLength) {
  return CompareUnits(a, aLength, b, bLength);
}

}  // namespace hj::brx
