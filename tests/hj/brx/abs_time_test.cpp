/*
 * Checks a 128-bit fixed-point time: signed seconds counted from the start of 1904 plus an
 * unsigned fraction in steps of 2^-64, so a negative value is its floor plus a positive fraction.
 * The tests compare exact halves through arithmetic, unit scaling with its rounding modes, and
 * conversions to other epochs, doubles and time_t. Functions with a status argument report through
 * it and keep an error that is already there.
 */
#include "hj/brx/abs_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hj::brx {
namespace {

// Counted in steps of 2^-64 s, these are 0.5 s and 0.25 s.
constexpr uint64_t kHalf = uint64_t(1) << 63;
constexpr uint64_t kQuarter = uint64_t(1) << 62;

AbsTime Seconds(double seconds) { return AbsTime::FromDouble(seconds); }

void ExpectTime(const AbsTime& actual, uint64_t fraction, int64_t seconds) {
  EXPECT_EQ(actual.Seconds(), seconds);
  EXPECT_EQ(actual.Fraction(), fraction);
}

TEST(AbsTimeTest, NegativeValuesKeepAPositiveFraction) {
  ExpectTime(AbsTime(1) - AbsTime(3), 0, -2);
  ExpectTime((AbsTime(1) - AbsTime(3)).Negate(), 0, 2);
  ExpectTime(Seconds(-0.25), 3 * kQuarter, -1);
  ExpectTime(Seconds(-0.25).Negate(), kQuarter, 0);
  ExpectTime(5 - AbsTime(2), 0, 3);
  // Borrow and carry cross the halves.
  ExpectTime(AbsTime(0, 1) - AbsTime(1, 0), UINT64_MAX, 0);
  ExpectTime(AbsTime(UINT64_MAX, 0) + AbsTime(1, 0), 0, 1);
  EXPECT_EQ(AbsTimeMax + AbsTime(1, 0), AbsTimeMin);  // wraps silently
}

TEST(AbsTimeTest, ComparesAsOneSignedNumber) {
  EXPECT_LT(Seconds(-0.25), AbsTime());
  // Seconds compare as signed and decide first, the fraction as unsigned: -1 + 0 lies below -1 +
  // 0.75, which is -0.25.
  EXPECT_LT(AbsTime(0, -1), Seconds(-0.25));
  EXPECT_LT(AbsTimeMin, AbsTime(UINT64_MAX, -1));
  EXPECT_LT(AbsTime(UINT64_MAX, 4), AbsTime(0, 5));
  EXPECT_TRUE(AbsTime(kHalf, 2) != 2);
  EXPECT_FALSE(AbsTime(0, 2) != 2u);
}

struct CountRow {
  const char* name;
  AbsTime value;
  uint32_t unit;
  // 1 is nearest with halves to even, 2 toward zero, 3 up, 4 down.
  uint32_t mode;
  int64_t count;
  int32_t status;
};

TEST(AbsTimeTest, ToCountScalesAndRounds) {
  // Rounding applies to the scaled value: 90 s is 1.5 min and gives 2, 150 s is 2.5 min and gives
  // 2 as well. An unknown unit or mode reports an error and still gives a count. 10^10 s x 10^9 is
  // 10^19, past the 9.22 x 10^18 of int64_t; INT64_MAX + 0.5 fits until it is rounded up.
  const CountRow rows[] = {
      {"1.5 s in ms", Seconds(1.5), AbsTime::kUnitMillisecond, 1, 1500, 0},
      {"1.5 s in us", Seconds(1.5), AbsTime::kUnitMicrosecond, 1, 1500000, 0},
      {"2.5 nearest is even", Seconds(2.5), AbsTime::kUnitSecond, 1, 2, 0},
      {"3.5 nearest is even", Seconds(3.5), AbsTime::kUnitSecond, 1, 4, 0},
      {"2.5 toward zero", Seconds(2.5), AbsTime::kUnitSecond, 2, 2, 0},
      {"2.5 up", Seconds(2.5), AbsTime::kUnitSecond, 3, 3, 0},
      {"2.5 down", Seconds(2.5), AbsTime::kUnitSecond, 4, 2, 0},
      {"-2.5 nearest", Seconds(-2.5), AbsTime::kUnitSecond, 1, -2, 0},
      {"-2.5 toward zero", Seconds(-2.5), AbsTime::kUnitSecond, 2, -2, 0},
      {"-2.5 up", Seconds(-2.5), AbsTime::kUnitSecond, 3, -2, 0},
      {"-2.5 down", Seconds(-2.5), AbsTime::kUnitSecond, 4, -3, 0},
      {"-0.75 nearest", Seconds(-0.75), AbsTime::kUnitSecond, 1, -1, 0},
      {"-0.25 nearest", Seconds(-0.25), AbsTime::kUnitSecond, 1, 0, 0},
      {"90 s is 1.5 min, even", AbsTime(90), AbsTime::kUnitMinute, 1, 2, 0},
      {"150 s is 2.5 min, even", AbsTime(150), AbsTime::kUnitMinute, 1, 2, 0},
      {"one day in hours", AbsTime(86400), AbsTime::kUnitHour, 1, 24, 0},
      {"-1 day in days", AbsTime(-86400), AbsTime::kUnitDay, 1, -1, 0},
      {"ticks", Seconds(0.25), AbsTime::kUnitTick, 1, 2500000, 0},
      {"picoseconds", AbsTime(3), AbsTime::kUnitPicosecond, 1, 3000000000000, 0},
      {"unknown unit", Seconds(2.5), 0x36CAD7C4, 1, 2, AbsTime::kStatusBadArgument},
      {"unknown mode", Seconds(2.5), AbsTime::kUnitSecond, 9, 2, AbsTime::kStatusBadArgument},
      {"count past 64 bits", AbsTime(0, 10000000000), AbsTime::kUnitNanosecond, 1, 0,
       AbsTime::kStatusOverflow},
      {"product past 128 bits", AbsTime(20), AbsTime::kUnitAttosecond, 1, 0,
       AbsTime::kStatusOverflow},
      // 37 x 10^18 wraps to a positive 1.06 x 10^17: only a magnitude check sees it.
      {"wrap that keeps its sign", AbsTime(37), AbsTime::kUnitAttosecond, 1, 0,
       AbsTime::kStatusOverflow},
      {"step past the largest count", AbsTime(kHalf, INT64_MAX), AbsTime::kUnitSecond, 3, 0,
       AbsTime::kStatusOverflow},
  };
  for (const CountRow& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t status = 0;
    const int64_t count = AbsTime::ToCount(row.value, row.unit, row.mode, status);
    EXPECT_EQ(status, row.status);
    // Nothing is promised about the count after an overflow, so the 0 in those rows is not
    // compared.
    if (row.status != AbsTime::kStatusOverflow) {
      EXPECT_EQ(count, row.count);
    }
  }
}

TEST(AbsTimeTest, FirstErrorStays) {
  int32_t status = -67004;
  AbsTime::ToCount(AbsTime(1), 0x36CAD7C4, 1, status);
  EXPECT_EQ(status, -67004);
  status = AbsTime::kStatusBadArgument;
  AbsTime::ToCount(AbsTime(37), AbsTime::kUnitAttosecond, 1, status);
  EXPECT_EQ(status, AbsTime::kStatusBadArgument);
  status = 1;  // a warning is no error: the code is written
  AbsTime::ToCount(AbsTime(1), AbsTime::kUnitSecond, 7, status);
  EXPECT_EQ(status, AbsTime::kStatusBadArgument);
}

TEST(AbsTimeTest, ScaleByUnitRunsBothWays) {
  int32_t status = 0;
  AbsTime value(1500);
  AbsTime::ScaleByUnit(AbsTime::kUnitsToSeconds, AbsTime::kUnitMillisecond, value, status);
  ExpectTime(value, kHalf, 1);
  value = AbsTime(3);
  AbsTime::ScaleByUnit(AbsTime::kUnitsToSeconds, AbsTime::kUnitHour, value, status);
  ExpectTime(value, 0, 10800);
  AbsTime::ScaleByUnit(AbsTime::kSecondsToUnits, AbsTime::kUnitHour, value, status);
  ExpectTime(value, 0, 3);
  EXPECT_EQ(status, 0);
  // 3 is no known direction: the value from the step before must stay as it was.
  AbsTime::ScaleByUnit(3, AbsTime::kUnitHour, value, status);
  EXPECT_EQ(status, AbsTime::kStatusBadArgument);
  ExpectTime(value, 0, 3);
}

TEST(AbsTimeTest, EpochsAndFileTimes) {
  // File times count 100 ns ticks from 1601, and 1904 begins 9561628800 s later, which is
  // 95616288000000000 ticks.
  EXPECT_EQ(AbsTime::FromFileTime(95616288000000000), AbsTime());
  ExpectTime(AbsTime::FromFileTime(0), 0, -9561628800);
  EXPECT_EQ(AbsTime::ToEpochCount(AbsTime(), 1970, AbsTime::kUnitSecond, 1), -2082844800);
  EXPECT_EQ(AbsTime::ToEpochCount(AbsTime(), 1, AbsTime::kUnitSecond, 1), 60052752000);
  EXPECT_EQ(AbsTime::ToEpochCount(AbsTime(), 1601, AbsTime::kUnitTick, 1), 95616288000000000);
  const uint64_t ticks = 133500000001234567;  // sub-second ticks survive the double
  // Near this value doubles are 16 apart, so the odd count can come back exact only if it never
  // passes through a double whole.
  EXPECT_EQ(AbsTime::ToEpochCount(AbsTime::FromFileTime(ticks), 1601, AbsTime::kUnitTick, 1),
            static_cast<int64_t>(ticks));
  const AbsTime tickBefore1904 = AbsTime::FromFileTime(95616287999999999);
  EXPECT_EQ(tickBefore1904.Seconds(), -1);
  EXPECT_EQ(AbsTime::ToEpochCount(tickBefore1904, 1601, AbsTime::kUnitTick, 1), 95616287999999999);

  int32_t status = 0;
  AbsTime::ToEpochCount(AbsTime(), 2000, AbsTime::kUnitSecond, 1, status);
  EXPECT_EQ(status, AbsTime::kStatusBadArgument);
  // Cleared because an error already there would hide the overflow: INT64_MAX s plus the
  // 9561628800 between the epochs does not fit.
  status = 0;
  AbsTime::ToEpochCount(AbsTimeMax, 1601, AbsTime::kUnitSecond, 1, status);
  EXPECT_EQ(status, AbsTime::kStatusOverflow);
}

TEST(AbsTimeTest, ToTimeTRoundsBothWays) {
  const AbsTime unixEpoch(2082844800);
  EXPECT_EQ(AbsTime::ToTimeT(unixEpoch, true), 0);
  EXPECT_EQ(AbsTime::ToTimeT(unixEpoch + Seconds(1.75), true), 2);
  EXPECT_EQ(AbsTime::ToTimeT(unixEpoch + Seconds(1.75), false), 1);
  // -1.75 is stored as -2 + 0.25, so dropping the fraction would give -2; without rounding the
  // result must still go toward zero, to -1.
  EXPECT_EQ(AbsTime::ToTimeT(unixEpoch - Seconds(1.75), false), -1);
  EXPECT_EQ(AbsTime::ToTimeT(unixEpoch - Seconds(1.75), true), -2);
}

struct DoubleRow {
  const char* name;
  double input;
  uint64_t fraction;
  int64_t seconds;
};

TEST(AbsTimeTest, FromDoubleTruncatesAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The fraction is cut, not rounded, to 64 bits: 2^-70 is below one step and gives 0. Values out
  // of range, infinities and NaN become the largest or smallest time by their sign.
  const DoubleRow rows[] = {
      {"-0.5", -0.5, kHalf, -1},
      {"0.1 exactly as the double holds it", 0.1, 0x1999999999999A00, 0},
      {"below 2^-64 is dropped", std::ldexp(1.0, -70), 0, 0},
      {"large whole seconds", 4611686018427387904.0, 0, 4611686018427387904},
      {"+NaN", nan, UINT64_MAX, INT64_MAX},
      {"-NaN", -nan, 0, INT64_MIN},
      {"+infinity", inf, UINT64_MAX, INT64_MAX},
      {"-infinity", -inf, 0, INT64_MIN},
      {"2^63 does not fit", 9223372036854775808.0, UINT64_MAX, INT64_MAX},
      {"-1e300", -1e300, 0, INT64_MIN},
  };
  for (const DoubleRow& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectTime(AbsTime::FromDouble(row.input), row.fraction, row.seconds);
  }
  ExpectTime(AbsTime::FromParts(3.0, -0.25), 3 * kQuarter, 2);
}

TEST(AbsTimeTest, ToDoubleAndFraction) {
  EXPECT_EQ(Seconds(-0.25).ToDouble(), -0.25);
  EXPECT_EQ(AbsTime(kHalf, 5).ToDouble(), 5.5);
  EXPECT_EQ(AbsTimeMin.ToDouble(), -9223372036854775808.0);
  EXPECT_EQ(Seconds(-0.25).FractionAsDouble(), 0.75);
  EXPECT_EQ(AbsTime(UINT64_MAX, 7).FractionAsDouble(), 0.0);  // rounds to 1: not below it
}

TEST(AbsTimeTest, SubSecondIsWhatTheUnitLeaves) {
  int32_t status = 0;
  // The rest is measured from the whole unit below, so -0.25 s leaves 0.75. 2.75 s is 2750 whole
  // milliseconds and leaves nothing.
  ExpectTime(AbsTime::SubSecond(Seconds(-0.25), AbsTime::kUnitSecond, status), 3 * kQuarter, 0);
  ExpectTime(AbsTime::SubSecond(AbsTime(90), AbsTime::kUnitMinute, status), 0, 30);
  ExpectTime(AbsTime::SubSecond(Seconds(2.75), AbsTime::kUnitMillisecond, status), 0, 0);
  EXPECT_EQ(status, 0);
}

TEST(AbsTimeTest, MultiplyKeeps64Point64AndRoundsHalfAway) {
  EXPECT_EQ(Seconds(1.5) * AbsTime(2), AbsTime(3));
  EXPECT_EQ(Seconds(-1.5) * AbsTime(2), AbsTime(-3));
  EXPECT_EQ(Seconds(-0.5) * Seconds(-0.5), Seconds(0.25));
  EXPECT_EQ(AbsTime(1, 0) * Seconds(0.5), AbsTime(1, 0));  // 2^-65 rounds away
  // The exact product is -2^-65, half a step, and goes away from zero to -2^-64, stored as a full
  // fraction with -1 s.
  EXPECT_EQ(AbsTime(1, 0).Negate() * Seconds(0.5), AbsTime(UINT64_MAX, -1));
  EXPECT_EQ(AbsTime(1, 0) * AbsTime(kHalf - 1, 0), AbsTime());  // below half drops
  EXPECT_EQ(AbsTime(3000000) * AbsTime(-4000000), AbsTime(0, -12000000000000));
}

TEST(AbsTimeTest, DivideGives64Point64QuotientAndRemainder) {
  EXPECT_EQ(AbsTime(3) / AbsTime(2), Seconds(1.5));
  EXPECT_EQ(AbsTime(-3) / AbsTime(2), Seconds(-1.5));
  EXPECT_EQ(AbsTime(3) / Seconds(-0.25), AbsTime(-12));
  AbsTime remainder;
  ExpectTime(AbsTime(1).Divide(AbsTime(3), &remainder), 6148914691236517205, 0);
  ExpectTime(remainder, 1, 0);  // 1 - 3 x 0x5555...55 x 2^-64 = 2^-64
  // The quotient is the negative of the one above, 0x5555555555555555 steps, not the floor of
  // -1/3. Its fraction is therefore 2^64 minus that number, and the remainder is one step below
  // zero.
  ExpectTime(AbsTime(-1).Divide(AbsTime(3), &remainder), UINT64_MAX - 6148914691236517204, -1);
  ExpectTime(remainder, UINT64_MAX, -1);  // the dividend's sign
  EXPECT_EQ(AbsTime().Divide(AbsTime(3), &remainder), AbsTime());
  // Dividing by zero gives no status: the quotient is 0 and the dividend comes back as the
  // remainder.
  EXPECT_EQ(AbsTime(5).Divide(AbsTime(), &remainder), AbsTime());
  EXPECT_EQ(remainder, AbsTime(5));
}

TEST(AbsTimeTest, ShiftBothWays) {
  // A positive count shifts right, a negative one left; the flag chooses whether the sign fills
  // the top. -1 shifted right by one is -0.5 with it and INT64_MAX + 0.5 without.
  ExpectTime(AbsTime(1).Shift(1, false), kHalf, 0);
  ExpectTime(AbsTime(1).Shift(-1, false), 0, 2);
  ExpectTime(AbsTime(-1).Shift(1, true), kHalf, -1);
  ExpectTime(AbsTime(-1).Shift(1, false), kHalf, INT64_MAX);
  ExpectTime(AbsTime(kHalf, 0).Shift(-1, false), 0, 1);  // across the halves
  ExpectTime(AbsTime(1).Shift(-64, false), 0, 0);
  // Counts of 128 and more leave just the fill: ones with the sign flag, which is -2^-64, and
  // zeros otherwise.
  ExpectTime(AbsTime(-1).Shift(200, true), UINT64_MAX, -1);
  ExpectTime(AbsTime(-1).Shift(128, false), 0, 0);
  ExpectTime(AbsTime(-1).Shift(-128, true), 0, 0);
}

struct EpochRow {
  const char* name;
  int direction;
  int year;
  AbsTime value;
  int32_t statusBefore;
  int64_t seconds;
  int32_t status;
};

TEST(AbsTimeTest, AddEpochOffsetShiftsBetweenEpochs) {
  // Toward AbsTime the offset is added, while the other constant and the unlisted 7 subtract it.
  // An unknown year leaves the value as it was, but a carry out of the seconds leaves the wrapped
  // sum: INT64_MAX + 2082844800 is INT64_MIN + 2082844799.
  const EpochRow rows[] = {
      {"year 1 to 1904", kEpochToAbsTime, 1, AbsTime(0), 0, -60052752000, 0},
      {"1601 to 1904", kEpochToAbsTime, 1601, AbsTime(0), 0, -9561628800, 0},
      {"1970 to 1904", kEpochToAbsTime, 1970, AbsTime(0), 0, 2082844800, 0},
      {"1904 to 1970", kAbsTimeToEpoch, 1970, AbsTime(0), 0, -2082844800, 0},
      {"other direction negates", 7, 1601, AbsTime(0), 0, 9561628800, 0},
      {"unknown year", kEpochToAbsTime, 2000, AbsTime(5), 0, 5, AbsTime::kStatusBadArgument},
      {"carry out", kEpochToAbsTime, 1970, AbsTime(0, INT64_MAX), 0, INT64_MIN + 2082844800 - 1,
       AbsTime::kStatusOverflow},
      {"first error stays", kEpochToAbsTime, 2000, AbsTime(5), -1, 5, -1},
  };
  for (const EpochRow& row : rows) {
    SCOPED_TRACE(row.name);
    AbsTime value = row.value;
    int32_t status = row.statusBefore;
    AddEpochOffset(row.direction, row.year, value, status);
    EXPECT_EQ(value.Seconds(), row.seconds);
    EXPECT_EQ(status, row.status);
  }
}

TEST(AbsTimeTest, AbsTimeFromTimeTRoundTripsThroughToTimeT) {
  int32_t status = 0;
  const AbsTime value = AbsTimeFromTimeT(1700000000, status);
  EXPECT_EQ(status, 0);
  // The sum 3782844800 does not fit in a 32-bit int, so the first term makes it 64 bits wide.
  EXPECT_EQ(value.Seconds(), int64_t{1700000000} + 2082844800);
  EXPECT_EQ(AbsTime::ToTimeT(value, false), 1700000000);
}

}  // namespace
}  // namespace hj::brx
