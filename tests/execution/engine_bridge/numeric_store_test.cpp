// Storing a double into terminal data of each numeric kind.
#include "execution/engine_bridge/numeric_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/kr_engine_types.h"

namespace tarvel {
namespace {

// One store case. A refused kind has result 1 and zero bytes, so the same checks then require the
// whole buffer to stay as it was.
struct StoreRow {
  const char* name;
  int32_t kind;
  double value;
  int32_t result;
  size_t bytes;       // written
  uint64_t expected;  // those bytes, little-endian
};

// Widens the four-byte pattern of a float to 64 bits with zeros above it, so it can be compared
// with four stored bytes read into a zeroed uint64_t. The overload for double fills all eight
// bytes.
uint64_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Out-of-range values go two ways. The 8-bit rows keep the low byte: 300 is 0x12C, so 0x2C, or 44,
// is stored. The 32-bit and 64-bit integer rows stop at the largest value instead, as 5e9 does in
// an I32. Fractions are cut toward zero, so -1.5 becomes -1, stored as 0xFF.
const StoreRow kStoreRows[] = {
    {"3e9 into U32", KR_KIND_U32, 3e9, 0, 4, 3000000000u},
    {"-1.5 into I8 truncates toward zero", KR_KIND_I8, -1.5, 0, 1, 0xFF},
    {"2.9 into I8", KR_KIND_I8, 2.9, 0, 1, 2},
    {"300 into I8 keeps the low byte", KR_KIND_I8, 300, 0, 1, 44},
    {"-2 into I16", KR_KIND_I16, -2, 0, 2, 0xFFFE},
    {"-70000 into I32", KR_KIND_I32, -70000, 0, 4, static_cast<uint32_t>(-70000)},
    {"5e9 into I32 saturates", KR_KIND_I32, 5e9, 0, 4, 0x7FFFFFFF},
    {"-5e9 into I64", KR_KIND_I64, -5e9, 0, 8, static_cast<uint64_t>(-5000000000LL)},
    {"1e300 into I64 saturates", KR_KIND_I64, 1e300, 0, 8, 0x7FFFFFFFFFFFFFFFull},
    {"NaN into I64 is 0", KR_KIND_I64, kNaN, 0, 8, 0},
    {"255 into U8", KR_KIND_U8, 255, 0, 1, 0xFF},
    {"-1 into U8 keeps the low byte", KR_KIND_U8, -1, 0, 1, 0xFF},
    {"65535 into U16", KR_KIND_U16, 65535, 0, 2, 0xFFFF},
    {"2^63 into U64 sets the top bit", KR_KIND_U64, 9223372036854775808.0, 0, 8, 1ull << 63},
    {"1e19 into U64", KR_KIND_U64, 1e19, 0, 8, 10000000000000000000ull},
    {"2^64 into U64 saturates", KR_KIND_U64, 18446744073709551616.0, 0, 8, ~0ull},
    {"12345 into U64", KR_KIND_U64, 12345, 0, 8, 12345},
    {"1.5 into SGL", KR_KIND_SGL, 1.5, 0, 4, Bits(1.5f)},
    {"1e300 into SGL is infinity", KR_KIND_SGL, 1e300, 0, 4,
     Bits(std::numeric_limits<float>::infinity())},
    {"-inf into SGL", KR_KIND_SGL, -kInf, 0, 4, Bits(-std::numeric_limits<float>::infinity())},
    {"0.1 into DBL", KR_KIND_DBL, 0.1, 0, 8, Bits(0.1)},
    {"0.0 into Bool", KR_KIND_BOOL, 0.0, 0, 1, 0},
    {"0.25 into Bool", KR_KIND_BOOL, 0.25, 0, 1, 1},
    {"-0.0 into Bool", KR_KIND_BOOL, -0.0, 0, 1, 0},
    {"extended is refused", KR_KIND_EXT, 1.0, 1, 0, 0},
    {"complex is refused", KR_KIND_CDB, 1.0, 1, 0, 0},
    {"not numeric is refused", KR_KIND_NOT_NUMERIC, 1.0, 1, 0, 0},
};

TEST(NumericStore, StoresEachKindAtItsWidth) {
  for (const StoreRow& row : kStoreRows) {
    SCOPED_TRACE(row.name);
    unsigned char data[16];
    // A known fill makes a store that is too wide visible: bytes past the kind's width must still
    // hold 0xA5.
    std::memset(data, 0xA5, sizeof data);
    EXPECT_EQ(StoreNumber(row.value, row.kind, data), row.result);
    // Must start at zero, because only row.bytes low bytes are copied in and the comparison covers
    // all eight.
    uint64_t stored = 0;
    std::memcpy(&stored, data, row.bytes);
    EXPECT_EQ(stored, row.expected);
    for (size_t i = row.bytes; i < sizeof data; ++i) EXPECT_EQ(data[i], 0xA5) << "byte " << i;
  }
}

}  // namespace
}  // namespace tarvel
