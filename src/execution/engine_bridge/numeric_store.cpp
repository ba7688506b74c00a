#include "execution/engine_bridge/numeric_store.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/kr_engine_types.h"

namespace tarvel {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

// value truncated toward zero, saturating at T's limits; NaN gives 0.
template <typename T>
T Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  // T's maximum rounds up to a power of two as a double.
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

uint64_t ToUnsigned64(double value) {
  if (value >= kTwoTo63) {
    return static_cast<uint64_t>(Truncate<int64_t>(value - kTwoTo63)) | (uint64_t{1} << 63);
  }
  return static_cast<uint64_t>(Truncate<int64_t>(value));
}

// IEEE rounding of an out-of-range value is infinity; said outright, since
// C++ leaves that conversion undefined.
float ToSingle(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::copysign(std::numeric_limits<float>::infinity(),
                         static_cast<float>(value > 0 ? 1 : -1));
  }
  return static_cast<float>(value);
}

// The low `bytes` bytes of value (the layouts are little-endian).
template <typename T>
void StoreLow(void* data, T value, size_t bytes) {
  std::memcpy(data, &value, bytes);
}

}  // namespace

int32_t StoreNumber(double value, int32_t numericKind, void* data) {
  switch (numericKind) {
    case KR_KIND_I8: StoreLow(data, Truncate<int32_t>(value), 1); return 0;
    case KR_KIND_I16: StoreLow(data, Truncate<int32_t>(value), 2); return 0;
    case KR_KIND_I32: StoreLow(data, Truncate<int32_t>(value), 4); return 0;
    case KR_KIND_I64: StoreLow(data, Truncate<int64_t>(value), 8); return 0;
    case KR_KIND_U8: StoreLow(data, Truncate<int64_t>(value), 1); return 0;
    case KR_KIND_U16: StoreLow(data, Truncate<int64_t>(value), 2); return 0;
    case KR_KIND_U32: StoreLow(data, Truncate<int64_t>(value), 4); return 0;
    case KR_KIND_U64: StoreLow(data, ToUnsigned64(value), 8); return 0;
    case KR_KIND_SGL: StoreLow(data, ToSingle(value), sizeof(float)); return 0;
    case KR_KIND_DBL: StoreLow(data, value, sizeof(double)); return 0;
    case KR_KIND_BOOL: StoreLow(data, static_cast<uint8_t>(value != 0.0 ? 1 : 0), 1); return 0;
    default: return 1;
  }
}

}  // namespace tarvel
