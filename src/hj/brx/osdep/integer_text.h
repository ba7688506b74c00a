// Integers to wide text and back in radixes 2 to 36, for every integer width.
// Stateless; thread-safe. Failures throw UnableToConvert.
#pragma once

#include <cstdint>
#include <type_traits>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

namespace integer_text {
// The accumulated value as a bit pattern of the given width; see StringToInteger.
uint64_t Parse(const WString& text, uint32_t radix, uint32_t bits, bool isSigned);
WString Format(uint64_t bitPattern, uint32_t radix, uint32_t bits, bool isSigned);
}  // namespace integer_text

// Reads an integer: leading " \t\r\n" skipped, then one '-', then one '+';
// with radix 16 a "0x" prefix. The digits of the radix that follow make the
// value; the first other character ends it. A text with no leading digit gives
// 0. Throws on a radix outside 2..36, on overflow of T's width, and (radix 10,
// signed T) when the sign of the result differs from the '-' ("-0", "-").
// Unsigned T with '-' in radix 10 gives the value negated in T's width.
template <typename T>
T StringToInteger(const WString& text, uint32_t radix = 10) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "an integer type");
  return static_cast<T>(integer_text::Parse(text, radix, sizeof(T) * 8, std::is_signed_v<T>));
}

// Upper-case digits, no prefix or padding. A negative value gets '-' and its
// magnitude in radix 10, and its two's complement in T's width otherwise.
template <typename T>
WString IntegerToString(T value, uint32_t radix = 10) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "an integer type");
  return integer_text::Format(static_cast<uint64_t>(value), radix, sizeof(T) * 8,
                              std::is_signed_v<T>);
}

}  // namespace hj::brx::osdep
