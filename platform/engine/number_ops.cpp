/*
 * Moves numbers between typed memory, long double and text. Load and Store do the raw access,
 * ToInteger and ToFloat bring a long double into the target's range, and ReadNumberAt and
 * WriteNumberAt choose among them by Kind. The atomic pair adds a scratch copy: one atomic
 * operation touches the slot, and the conversion runs on the copy.
 */
#include "number_ops.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace krengine {
namespace {

// memcpy lets slot have any alignment and avoids access through a pointer of the wrong type.
template <typename T>
T Load(const void* slot) {
  T value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

template <typename T>
void Store(void* slot, T value) {
  std::memcpy(slot, &value, sizeof value);
}

// The acquire load pairs with the release store in StoreAtomic: a thread that sees the new value
// also sees what the writer stored before it. Unlike in Load, slot must be aligned for T.
template <typename T>
void LoadAtomic(const void* slot, unsigned char* bits) {
  Store(bits, __atomic_load_n(static_cast<const T*>(slot), __ATOMIC_ACQUIRE));
}

template <typename T>
void StoreAtomic(void* slot, const unsigned char* bits) {
  __atomic_store_n(static_cast<T*>(slot), Load<T>(bits), __ATOMIC_RELEASE);
}

// Truncates toward zero and saturates, so out-of-range values never reach an
// undefined conversion.
template <typename T>
T ToInteger(long double value) {
  // NaN has to leave first, because it fails both comparisons below and would reach the cast. For
  // int8_t, 300 gives 127 and -2.9 gives -2.
  if (std::isnan(value)) return 0;
  const long double low = static_cast<long double>(std::numeric_limits<T>::min());
  const long double high = static_cast<long double>(std::numeric_limits<T>::max());
  if (value <= low) return std::numeric_limits<T>::min();
  if (value >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

// Values beyond the largest finite T become infinity, as 1e39 does for float. NaN fails both tests
// and goes through the cast as NaN.
template <typename T>
T ToFloat(long double value) {
  const long double high = static_cast<long double>(std::numeric_limits<T>::max());
  if (value > high) return std::numeric_limits<T>::infinity();
  if (value < -high) return -std::numeric_limits<T>::infinity();
  return static_cast<T>(value);
}

template <typename T>
std::string Shortest(long double value, int maxDigits) {
  char text[64];
  const T target = ToFloat<T>(value);
  // Adds a digit until the text reads back as the same T: 0.25 fails as 0.2 and stops at two
  // digits. NaN equals nothing, so it uses up the loop and keeps the last text.
  for (int digits = 1; digits <= maxDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*Lg", digits, static_cast<long double>(target));
    if (ToFloat<T>(std::strtold(text, nullptr)) == target) break;
  }
  return text;
}

}  // namespace

long double ReadNumberAt(Kind kind, const void* slot) {
  switch (kind) {
    case Kind::kI8: return Load<int8_t>(slot);
    case Kind::kI16: return Load<int16_t>(slot);
    case Kind::kI32: return Load<int32_t>(slot);
    case Kind::kI64: return Load<int64_t>(slot);
    case Kind::kU8: return Load<uint8_t>(slot);
    case Kind::kU16: return Load<uint16_t>(slot);
    case Kind::kU32: return Load<uint32_t>(slot);
    case Kind::kU64: return Load<uint64_t>(slot);
    case Kind::kSgl: return Load<float>(slot);
    case Kind::kDbl: return Load<double>(slot);
    case Kind::kExt: return Load<long double>(slot);
    case Kind::kCsg: return Load<std::complex<float>>(slot).real();
    case Kind::kCdb: return Load<std::complex<double>>(slot).real();
    case Kind::kCxt: return Load<std::complex<long double>>(slot).real();
    case Kind::kBool: return Load<uint8_t>(slot) != 0 ? 1 : 0;
    default: return 0;
  }
}

void WriteNumberAt(Kind kind, void* slot, long double value) {
  switch (kind) {
    case Kind::kI8: Store(slot, ToInteger<int8_t>(value)); break;
    case Kind::kI16: Store(slot, ToInteger<int16_t>(value)); break;
    case Kind::kI32: Store(slot, ToInteger<int32_t>(value)); break;
    case Kind::kI64: Store(slot, ToInteger<int64_t>(value)); break;
    case Kind::kU8: Store(slot, ToInteger<uint8_t>(value)); break;
    case Kind::kU16: Store(slot, ToInteger<uint16_t>(value)); break;
    case Kind::kU32: Store(slot, ToInteger<uint32_t>(value)); break;
    case Kind::kU64: Store(slot, ToInteger<uint64_t>(value)); break;
    case Kind::kSgl: Store(slot, ToFloat<float>(value)); break;
    case Kind::kDbl: Store(slot, ToFloat<double>(value)); break;
    case Kind::kExt: Store(slot, value); break;
    case Kind::kCsg: Store(slot, std::complex<float>(ToFloat<float>(value), 0)); break;
    case Kind::kCdb: Store(slot, std::complex<double>(ToFloat<double>(value), 0)); break;
    case Kind::kCxt: Store(slot, std::complex<long double>(value, 0)); break;
    // Tests for nonzero instead of truncating, so 0.5 stores 1.
    case Kind::kBool: Store<uint8_t>(slot, value != 0 ? 1 : 0); break;
    default: break;
  }
}

// Relies on the order of Kind: a kind placed before kExt must have a size of 1, 2, 4 or 8 bytes,
// or the atomic read gives 0 for it and the atomic write does nothing.
bool IsAtomicNumber(Kind kind) { return kind == Kind::kBool || kind < Kind::kExt; }

// The scratch value has room for any kind, though only kinds of at most 8
// bytes reach it.
constexpr size_t kScratchSize = sizeof(std::complex<long double>);

long double ReadNumberAtomic(Kind kind, const void* slot) {
  alignas(16) unsigned char bits[kScratchSize] = {};
  switch (InfoOf(kind).size) {
    case 1: LoadAtomic<uint8_t>(slot, bits); break;
    case 2: LoadAtomic<uint16_t>(slot, bits); break;
    case 4: LoadAtomic<uint32_t>(slot, bits); break;
    case 8: LoadAtomic<uint64_t>(slot, bits); break;
    default: return 0;
  }
  return ReadNumberAt(kind, bits);
}

// Converts into bits first and publishes with one store, so an atomic reader meets the old or the
// new number whole. A read followed by a write is still two steps, not one atomic update.
void WriteNumberAtomic(Kind kind, void* slot, long double value) {
  alignas(16) unsigned char bits[kScratchSize] = {};
  WriteNumberAt(kind, bits, value);
  switch (InfoOf(kind).size) {
    case 1: StoreAtomic<uint8_t>(slot, bits); break;
    case 2: StoreAtomic<uint16_t>(slot, bits); break;
    case 4: StoreAtomic<uint32_t>(slot, bits); break;
    case 8: StoreAtomic<uint64_t>(slot, bits); break;
    default: break;
  }
}

std::string FormatNumber(Kind kind, long double value) {
  char text[64];
  switch (kind) {
    case Kind::kSgl:
    case Kind::kCsg: return Shortest<float>(value, 9);
    case Kind::kDbl:
    case Kind::kCdb: return Shortest<double>(value, 17);
    case Kind::kExt:
    case Kind::kCxt: return Shortest<long double>(value, 21);
    // U64 needs its own case: the int64_t path would cap 18446744073709551615 at
    // 9223372036854775807.
    case Kind::kU64:
      std::snprintf(text, sizeof text, "%" PRIu64, ToInteger<uint64_t>(value));
      break;
    default: std::snprintf(text, sizeof text, "%" PRId64, ToInteger<int64_t>(value)); break;
  }
  return text;
}

long double ParseNumber(const std::string& text) {
  const long double value = std::strtold(text.c_str(), nullptr);
  // strtold also accepts words such as nan and inf. NaN becomes 0; infinity stays, and
  // WriteNumberAt saturates it for integer kinds.
  return std::isnan(value) ? 0 : value;
}

}  // namespace krengine
