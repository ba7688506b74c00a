// Checked unsigned arithmetic for sizes and counts, and checked integer casts:
// both throw OutOfRange instead of wrapping. Values; no shared state.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "hj/brx/exception.h"

namespace hj::brx {

template <typename T>
class SafeInteger {
  static_assert(std::is_unsigned_v<T> && sizeof(T) <= 4,
                "SafeInteger holds an unsigned 32-bit value");

 public:
  SafeInteger(T value) : value_(value) {}  // NOLINT: a plain value converts
  SafeInteger(T a, T b) : value_(a) { *this += b; }

  static T Multiply(T a, T b) {
    const uint64_t product = static_cast<uint64_t>(a) * b;
    if (product > kMax) HJ_THROW(exception::OutOfRange());
    return static_cast<T>(product);
  }

  SafeInteger& operator+=(T b) {
    if (b > kMax - value_) HJ_THROW(exception::OutOfRange());
    value_ = static_cast<T>(value_ + b);
    return *this;
  }
  SafeInteger& operator*=(T b) {
    value_ = Multiply(value_, b);
    return *this;
  }
  SafeInteger& DoubleInPlace() { return *this *= 2; }
  SafeInteger Doubled() const { return SafeInteger(Multiply(value_, 2)); }
  // Bytes of this many wide characters (4 bytes each here).
  T ToByteCount() const { return Multiply(value_, static_cast<T>(sizeof(wchar_t))); }

  T Value() const { return value_; }
  operator T() const { return value_; }  // NOLINT: reads as the value

 private:
  static constexpr T kMax = std::numeric_limits<T>::max();
  T value_;
};

// The value as T, or OutOfRange when T cannot hold it.
template <typename T, typename S>
T NumericCast(S value) {
  static_assert(std::is_integral_v<T> && std::is_integral_v<S>, "NumericCast converts integers");
  const bool negative = std::is_signed_v<S> && static_cast<intmax_t>(value) < 0;
  const bool fits =
      negative
          ? std::is_signed_v<T> &&
                static_cast<intmax_t>(value) >= static_cast<intmax_t>(std::numeric_limits<T>::min())
          : static_cast<uintmax_t>(value) <= static_cast<uintmax_t>(std::numeric_limits<T>::max());
  if (!fits) HJ_THROW(exception::OutOfRange());
  return static_cast<T>(value);
}

}  // namespace hj::brx
