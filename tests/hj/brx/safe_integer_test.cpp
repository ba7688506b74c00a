/*
 * Checks SafeInteger<uint32_t> and NumericCast on both sides of their limits: a result that fits
 * comes back exact, and one that does not throws OutOfRange instead of wrapping. Both tests walk a
 * table of functions, so that each calculation runs inside the assertion that expects its value or
 * its exception.
 */
#include "hj/brx/safe_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace hj::brx {
namespace {

using Safe = SafeInteger<uint32_t>;

// expected is read only when throws is false; the throwing rows fill it with 0.
struct ArithmeticRow {
  const char* name;
  std::function<uint32_t()> compute;
  bool throws;
  uint32_t expected;
};

TEST(SafeIntegerTest, ArithmeticThrowsInsteadOfWrapping) {
  // The limit is 4294967295. 0xFFFF * 0x10001 hits it exactly, while 0x10000 * 0x10000 is one
  // more. ToByteCount multiplies by 4, so 0x3FFFFFFF gives 0xFFFFFFFC and 0x40000000 no longer
  // fits.
  const ArithmeticRow rows[] = {
      {"sum at the limit", [] { return Safe(0xFFFFFFFEu, 1u).Value(); }, false, 0xFFFFFFFFu},
      {"sum past the limit", [] { return Safe(0xFFFFFFFFu, 1u).Value(); }, true, 0},
      {"+= past the limit",
       [] {
         // 1 + 0xFFFFFFFF is 2^32, which would wrap to 0.
         Safe s(1u);
         s += 0xFFFFFFFFu;
         return s.Value();
       },
       true, 0},
      {"product at the limit", [] { return Safe::Multiply(0xFFFFu, 0x10001u); }, false,
       0xFFFFFFFFu},
      {"product past the limit", [] { return Safe::Multiply(0x10000u, 0x10000u); }, true, 0},
      {"*= past the limit",
       [] {
         // 3 * 0x55555556 is 0x100000002, which would wrap to 2.
         Safe s(3u);
         s *= 0x55555556u;
         return s.Value();
       },
       true, 0},
      {"doubled largest", [] { return Safe(2147483647u).Doubled().Value(); }, false, 4294967294u},
      {"doubled too large", [] { return Safe(2147483648u).Doubled().Value(); }, true, 0},
      {"double in place",
       [] {
         Safe s(7u);
         return s.DoubleInPlace().Value();
       },
       false, 14},
      {"wide byte count", [] { return Safe(0x3FFFFFFFu).ToByteCount(); }, false, 0xFFFFFFFCu},
      {"wide byte count too large", [] { return Safe(0x40000000u).ToByteCount(); }, true, 0},
  };
  for (const ArithmeticRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.throws) {
      EXPECT_THROW(row.compute(), exception::OutOfRange);
    } else {
      EXPECT_EQ(row.compute(), row.expected);
    }
  }
}

// Results are widened to int64_t, which holds every value of the target types used here, so one
// table serves them all.
struct CastRow {
  const char* name;
  std::function<int64_t()> cast;
  bool throws;
  int64_t expected;
};

TEST(NumericCastTest, RefusesValuesTheTargetCannotHold) {
  // Signed and unsigned sources are both tried, since a plain conversion fails differently for
  // each: -1 would become 4294967295 as a uint32_t, and the largest uint64_t would become -1 as an
  // int.
  const CastRow rows[] = {
      {"int from int64 max int", [] { return NumericCast<int>(int64_t{2147483647}); }, false,
       2147483647},
      {"int from int64 min int", [] { return NumericCast<int>(int64_t{-2147483648LL}); }, false,
       -2147483648LL},
      {"int from int64 above", [] { return NumericCast<int>(int64_t{2147483648LL}); }, true, 0},
      {"int from int64 below", [] { return NumericCast<int>(int64_t{-2147483649LL}); }, true, 0},
      {"uint from uint64 max", [] { return int64_t{NumericCast<uint32_t>(uint64_t{0xFFFFFFFFu})}; },
       false, 0xFFFFFFFFLL},
      {"uint from uint64 above",
       [] { return int64_t{NumericCast<uint32_t>(uint64_t{0x100000000ull})}; }, true, 0},
      {"int from uint64 2^31", [] { return NumericCast<int>(uint64_t{2147483648u}); }, true, 0},
      {"int from huge uint64", [] { return NumericCast<int>(~uint64_t{0}); }, true, 0},
      {"uint from negative int64", [] { return int64_t{NumericCast<uint32_t>(int64_t{-1})}; }, true,
       0},
      {"uint16 from uint32 65535", [] { return int64_t{NumericCast<uint16_t>(65535u)}; }, false,
       65535},
      {"uint16 from uint32 65536", [] { return int64_t{NumericCast<uint16_t>(65536u)}; }, true, 0},
      {"uint8 from uint32 256", [] { return int64_t{NumericCast<uint8_t>(256u)}; }, true, 0},
      {"int64 from uint32", [] { return NumericCast<int64_t>(0xFFFFFFFFu); }, false, 0xFFFFFFFFLL},
  };
  for (const CastRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.throws) {
      EXPECT_THROW(row.cast(), exception::OutOfRange);
    } else {
      EXPECT_EQ(row.cast(), row.expected);
    }
  }
}

}  // namespace
}  // namespace hj::brx
