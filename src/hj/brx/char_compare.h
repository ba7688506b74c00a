// Character comparisons behind the strings. The no-case form folds each
// character by simple, locale-independent case folding (FoldCase, the one
// fold of the system) and compares the folded code points, so ==, < and
// every no-case compare or key agree (one order for maps). Narrow text is
// read as UTF-8 (invalid bytes by their escapes). Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hj::brx {

// The simple case fold of a code point (as lower case).
uint32_t FoldCase(uint32_t codePoint);
// The simple lower-case mapping of a code point, by the same tables.
uint32_t LowerCase(uint32_t codePoint);

// Case-insensitive three-way comparison over both whole ranges: -1, 0 or 1.
template <typename C>
int CompareRangesNoCase(const C* a, uint32_t aLength, const C* b, uint32_t bLength);
template <>
int CompareRangesNoCase<wchar_t>(const wchar_t* a, uint32_t aLength, const wchar_t* b,
                                 uint32_t bLength);
template <>
int CompareRangesNoCase<char>(const char* a, uint32_t aLength, const char* b, uint32_t bLength);

// Case-insensitive comparison of two NUL-terminated texts (null reads as empty).
int CompareNoCase(const wchar_t* a, const wchar_t* b);
// Case-insensitive equality of narrow texts.
bool EqualsNoCase(std::string_view a, std::string_view b);
// The narrow text with every character folded: the key under which texts
// that differ only in case meet. May throw std::bad_alloc.
std::string FoldText(std::string_view text);

// Case-sensitive comparison by unsigned code unit; when one range is a prefix
// of the other the longer one is greater. Only the sign counts.
int CompareChars(const char* a, uint32_t aLength, const char* b, uint32_t bLength);
int CompareChars(const wchar_t* a, uint32_t aLength, const wchar_t* b, uint32_t bLength);

}  // namespace hj::brx
