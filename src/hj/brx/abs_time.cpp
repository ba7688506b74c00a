/*
 * Does arithmetic on times held as signed fixed-point seconds with 64 whole and 64 fraction bits.
 * Sums and differences wrap modulo 2^128, while products and quotients are worked out on
 * magnitudes and given their sign at the end. Conversions to counts shift the epoch, scale to the
 * unit and then round, in that order. Errors go into a status that keeps the first one, and the
 * calculation still runs on to a result.
 */
#include "hj/brx/abs_time.h"

#include <cfloat>
#include <cmath>

namespace hj::brx {

namespace {

// The value as one two's-complement 128-bit number of 2^-64 s.
using Int128 = __int128;
using UInt128 = unsigned __int128;

// The fraction always counts upward from the whole part, so -0.25 s is Seconds() -1 with a
// fraction of 0.75.
Int128 ToInt128(const AbsTime& value) {
  return static_cast<Int128>((static_cast<UInt128>(static_cast<uint64_t>(value.Seconds())) << 64) |
                             value.Fraction());
}

AbsTime FromInt128(Int128 bits) {
  return AbsTime(static_cast<uint64_t>(bits), static_cast<int64_t>(bits >> 64));
}

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

// Unsigned, because the magnitude of the lowest value is 2^127, one more than a signed 128-bit
// number holds.
UInt128 Magnitude(const AbsTime& value) {
  const UInt128 bits = static_cast<UInt128>(ToInt128(value));
  return value.IsNegative() ? UInt128(0) - bits : bits;
}

AbsTime Signed(UInt128 magnitude, bool negative) {
  return FromInt128(static_cast<Int128>(negative ? UInt128(0) - magnitude : magnitude));
}

// A negative status is an error already recorded and stays; zero or a positive one is replaced.
void WriteStatus(int32_t& status, int32_t code) {
  if (status >= 0) status = code;
}

// The units in one second (per second) or the seconds in one unit.
struct UnitRow {
  uint32_t code;
  uint64_t factor;
  bool perSecond;
};

constexpr UnitRow kUnits[] = {
    {AbsTime::kUnitAttosecond, 1000000000000000000ull, true},
    {AbsTime::kUnitFemtosecond, 1000000000000000ull, true},
    {AbsTime::kUnitPicosecond, 1000000000000ull, true},
    {AbsTime::kUnitNanosecond, 1000000000ull, true},
    {AbsTime::kUnitTick, 10000000ull, true},
    {AbsTime::kUnitMicrosecond, 1000000ull, true},
    {AbsTime::kUnitMillisecond, 1000ull, true},
    {AbsTime::kUnitSecond, 1ull, true},
    {AbsTime::kUnitMinute, 60ull, false},
    {AbsTime::kUnitHour, 3600ull, false},
    {AbsTime::kUnitDay, 86400ull, false},
};

const UnitRow* FindUnit(uint32_t code) {
  for (const UnitRow& row : kUnits) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// Seconds from each epoch to 1904-01-01.
struct EpochRow {
  int year;
  int64_t offset;
};

// The offsets are added to go from 1904 to the epoch, so a later epoch has a negative one: 1970
// lies 66 years and 17 leap days on, 24107 days of 86400 s.
constexpr EpochRow kEpochs[] = {{1, 60052752000}, {1601, 9561628800}, {1970, -2082844800}};

// Every overflow is reported, also one whose wrapped product keeps its sign.
AbsTime MultiplyChecked(const AbsTime& value, uint64_t factor, int32_t& status) {
  // A negative result may reach 2^127, a positive one 2^127 - 1. Dividing the limit keeps the test
  // itself from overflowing; the wrapped product is returned even when overflow is reported.
  const UInt128 limit = (UInt128(1) << 127) - (value.IsNegative() ? 0 : 1);
  if (Magnitude(value) > limit / factor) WriteStatus(status, AbsTime::kStatusOverflow);
  return FromInt128(static_cast<Int128>(static_cast<UInt128>(ToInt128(value)) * factor));
}

}  // namespace

AbsTime AbsTime::FromFileTime(uint64_t ticks) {
  constexpr Int128 kTicksFrom1601To1904 = 95616288000000000;
  const Int128 d = static_cast<Int128>(ticks) - kTicksFrom1601To1904;
  // Split because a double has 53 significant bits, too few for large tick counts, while the whole
  // seconds fit exactly. Division truncates toward zero, so both parts share a sign: 5 ticks
  // before 1904 give 0 and -5.
  const Int128 whole = d / kFileTimeTicksPerSecond;
  const Int128 rest = d - whole * kFileTimeTicksPerSecond;
  return FromParts(static_cast<double>(whole), static_cast<double>(rest) / kFileTimeTicksPerSecond);
}

AbsTime AbsTime::FromDouble(double seconds) {
  const bool negative = std::signbit(seconds);
  // NaN and infinities saturate too, with the sign bit choosing the end.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= kTwoTo63) {
    return negative ? AbsTimeMin : AbsTimeMax;
  }
  int exponent = 0;
  // |seconds| = significand x 2^(exponent - 53) with a 53-bit integer significand.
  const double mantissa = std::frexp(std::fabs(seconds), &exponent);
  const UInt128 significand = static_cast<uint64_t>(std::ldexp(mantissa, 53));
  // For 1.0 the mantissa is 0.5 and the exponent 1, so the significand is 2^52, the shift 12 and
  // the result 2^64, one second.
  const int shift = exponent - 53 + 64;  // into units of 2^-64 s
  UInt128 magnitude = 0;
  if (shift >= 0) {
    magnitude = significand << shift;  // shift <= 74 below 2^63 s
  } else if (shift > -128) {
    // Bits below 2^-64 s are dropped toward zero. A shift of 128 or more would be undefined, hence
    // the bound above.
    magnitude = significand >> -shift;
  }
  return Signed(magnitude, negative);
}

AbsTime AbsTime::FromParts(double whole, double fraction) {
  return FromDouble(whole) + FromDouble(fraction);
}

AbsTime AbsTime::Subtract(const AbsTime& b) const {
  return FromInt128(static_cast<Int128>(static_cast<UInt128>(ToInt128(*this)) -
                                        static_cast<UInt128>(ToInt128(b))));
}

AbsTime operator+(const AbsTime& a, const AbsTime& b) {
  return FromInt128(
      static_cast<Int128>(static_cast<UInt128>(ToInt128(a)) + static_cast<UInt128>(ToInt128(b))));
}

AbsTime& AbsTime::operator+=(const AbsTime& b) { return *this = *this + b; }
AbsTime& AbsTime::operator-=(const AbsTime& b) { return *this = Subtract(b); }

// The lowest value has no positive counterpart and wraps back to itself.
AbsTime AbsTime::Negate() const { return AbsTime(0, 0).Subtract(*this); }

// A positive n shifts right and a negative one left; arithmetic matters just for negative values
// going right.
AbsTime AbsTime::Shift(int n, bool arithmetic) const {
  const bool fillOnes = arithmetic && IsNegative();
  const UInt128 bits = static_cast<UInt128>(ToInt128(*this));
  // Widened before negating, since -INT_MIN does not fit an int.
  const long long count = n < 0 ? -static_cast<long long>(n) : n;
  if (count >= 128) return n > 0 && fillOnes ? AbsTime(UINT64_MAX, -1) : AbsTime();
  if (n < 0) return FromInt128(static_cast<Int128>(bits << count));
  if (fillOnes) return FromInt128(ToInt128(*this) >> count);
  return FromInt128(static_cast<Int128>(bits >> count));
}

AbsTime operator*(const AbsTime& a, const AbsTime& b) {
  const UInt128 x = Magnitude(a);
  const UInt128 y = Magnitude(b);
  const uint64_t x0 = static_cast<uint64_t>(x), x1 = static_cast<uint64_t>(x >> 64);
  const uint64_t y0 = static_cast<uint64_t>(y), y1 = static_cast<uint64_t>(y >> 64);
  const UInt128 p00 = UInt128(x0) * y0, p01 = UInt128(x0) * y1;
  const UInt128 p10 = UInt128(x1) * y0, p11 = UInt128(x1) * y1;
  // Bits 64..191 of the 256-bit product are the 64.64 result; bit 63 rounds.
  const UInt128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  // The first term is the carry out of middle, at most 2. For 1.5 x 1.5, p00 adds 2^62 to middle
  // and the cross products 2^63 each, so middle is 2^64 + 2^62, high is 1 + 1 = 2 and the result
  // 2.25. Bits above the 128 kept are lost without a report.
  const UInt128 high = (middle >> 64) + (p01 >> 64) + (p10 >> 64) + p11;
  UInt128 product = (high << 64) | static_cast<uint64_t>(middle);
  if ((p00 >> 63) & 1) product += 1;
  return Signed(product, a.IsNegative() != b.IsNegative());
}

// The quotient keeps its fraction: 7 s by 2 s is 3.5 with remainder 0. The remainder is what is
// left below the quotient's last bit and takes the dividend's sign. A zero divisor does not trap;
// it hands the dividend back as the remainder.
AbsTime AbsTime::Divide(const AbsTime& divisor, AbsTime* remainder) const {
  const UInt128 d = Magnitude(divisor);
  const UInt128 n = Magnitude(*this);
  if (d == 0 || n == 0) {
    if (remainder != nullptr) *remainder = d == 0 ? *this : AbsTime();
    return AbsTime();
  }
  // Long division of n x 2^64 (192 bits) by d; r < d <= 2^127 never overflows.
  UInt128 quotient = 0, r = 0;
  for (int bit = 191; bit >= 0; --bit) {
    const unsigned nBit = bit >= 64 ? static_cast<unsigned>((n >> (bit - 64)) & 1) : 0;
    r = (r << 1) | nBit;
    quotient <<= 1;
    if (r >= d) {
      r -= d;
      quotient |= 1;
    }
  }
  if (remainder != nullptr) *remainder = Signed(r >> 64, IsNegative());
  return Signed(quotient, IsNegative() != divisor.IsNegative());
}

double AbsTime::ToDouble() const {
  const UInt128 m = Magnitude(*this);
  const double w0 = static_cast<uint32_t>(m), w1 = static_cast<uint32_t>(m >> 32);
  const double w2 = static_cast<uint32_t>(m >> 64), w3 = static_cast<uint32_t>(m >> 96);
  // Each 32-bit word is exact as a double, and adding from the smallest up loses the least to
  // rounding.
  const double sum = w0 / kTwoTo32 / kTwoTo32 + w1 / kTwoTo32 + w2 + w3 * kTwoTo32;
  return IsNegative() ? -sum : sum;
}

double AbsTime::FractionAsDouble() const {
  int32_t status = 0;
  const double fraction = SubSecond(*this, kUnitSecond, status).ToDouble();
  const double tolerance = DBL_EPSILON * std::fmax(1.0, std::fabs(fraction));
  // A fraction just under 1, such as 1 - 2^-64, rounds to 1.0 as a double; returning 0.0 keeps the
  // result below one.
  return std::fabs(fraction - 1.0) <= tolerance ? 0.0 : fraction;
}

void AbsTime::ScaleByUnit(int direction, uint32_t unitCode, AbsTime& value, int32_t& status) {
  const UnitRow* unit = FindUnit(unitCode);
  if (unit == nullptr || (direction != kUnitsToSeconds && direction != kSecondsToUnits)) {
    WriteStatus(status, kStatusBadArgument);
    return;
  }
  if (unit->factor == 1) return;
  // Multiplies for 2 s to milliseconds (2000) and for minutes to seconds; divides for 120 s to
  // minutes (2) and for milliseconds to seconds. The division truncates toward zero and cannot
  // overflow.
  if ((direction == kSecondsToUnits) == unit->perSecond) {
    value = MultiplyChecked(value, unit->factor, status);
  } else {
    value = FromInt128(ToInt128(value) / static_cast<Int128>(unit->factor));
  }
}

void AbsTime::RoundToInteger(uint32_t mode, int64_t max, int64_t min, AbsTime& value,
                             int32_t& status) {
  const bool negative = value.IsNegative();
  // Toward zero first: a negative value with a fraction lies one above its floor.
  Int128 integer = value.Seconds();
  uint64_t dropped = value.Fraction();  // magnitude of what truncation drops
  // For -2.25 s the parts are -3 and 0.75; this turns them into -2 with 0.25 dropped.
  if (negative && dropped != 0) {
    integer += 1;
    dropped = 0 - dropped;
  }
  constexpr uint64_t kHalf = uint64_t(1) << 63;
  int step = 0;
  switch (mode) {
    case kRoundToNearest:
      // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and -3.5 gives -4.
      if (dropped > kHalf || (dropped == kHalf && (integer & 1) != 0)) step = negative ? -1 : 1;
      break;
    case kRoundTowardZero: break;
    case kRoundUp:
      if (!negative && dropped != 0) step = 1;
      break;
    case kRoundDown:
      if (negative && dropped != 0) step = -1;
      break;
    // An unknown mode records the error and still truncates toward zero.
    default: WriteStatus(status, kStatusBadArgument);
  }
  integer += step;
  // The 128-bit integer lets a step past INT64_MAX be seen here. The value is stored even when it
  // is out of range.
  if (integer > max || integer < min) WriteStatus(status, kStatusOverflow);
  value = AbsTime(0, static_cast<int64_t>(integer));
}

// With an unknown unit the value stays unscaled, so the result is then whole seconds and status
// tells the difference.
int64_t AbsTime::ToCount(const AbsTime& value, uint32_t unitCode, uint32_t mode, int32_t& status) {
  AbsTime scaled = value;
  ScaleByUnit(kSecondsToUnits, unitCode, scaled, status);
  RoundToInteger(mode, INT64_MAX, INT64_MIN, scaled, status);
  return scaled.Seconds();
}

int64_t AbsTime::ToCount(const AbsTime& value, uint32_t unitCode, uint32_t mode) {
  int32_t ignored = 0;
  return ToCount(value, unitCode, mode, ignored);
}

int64_t AbsTime::ToEpochCount(const AbsTime& value, int epochYear, uint32_t unitCode, uint32_t mode,
                              int32_t& status) {
  AbsTime shifted = value;
  // Shifted before scaling, because the epoch offsets are in seconds.
  AddEpochOffset(kAbsTimeToEpoch, epochYear, shifted, status);
  return ToCount(shifted, unitCode, mode, status);
}

int64_t AbsTime::ToEpochCount(const AbsTime& value, int epochYear, uint32_t unitCode,
                              uint32_t mode) {
  int32_t ignored = 0;
  return ToEpochCount(value, epochYear, unitCode, mode, ignored);
}

// The zero AbsTime gives -2082844800. Without rounding to nearest, half a second before 1970 gives
// 0, not -1. Errors are not reported.
int64_t AbsTime::ToTimeT(const AbsTime& value, bool roundToNearest) {
  return ToEpochCount(value, 1970, kUnitSecond,
                      roundToNearest ? kRoundToNearest : kRoundTowardZero);
}

AbsTime AbsTime::SubSecond(const AbsTime& value, uint32_t unitCode, int32_t& status) {
  // Seconds measure from the floor, other units from the count truncated toward zero: -1.0005 s
  // gives 0.9995 for seconds but about -0.0005 for milliseconds.
  if (unitCode == kUnitSecond) return AbsTime(value.Fraction(), 0);
  AbsTime whole(0, ToCount(value, unitCode, kRoundTowardZero, status));
  ScaleByUnit(kUnitsToSeconds, unitCode, whole, status);
  return value - whole;
}

void AddEpochOffset(int direction, int epochYear, AbsTime& value, int32_t& status) {
  const EpochRow* epoch = nullptr;
  for (const EpochRow& row : kEpochs) {
    if (row.year == epochYear) epoch = &row;
  }
  if (epoch == nullptr) {
    WriteStatus(status, AbsTime::kStatusBadArgument);
    return;
  }
  const int64_t offset = direction == kEpochToAbsTime ? -epoch->offset : epoch->offset;
  const AbsTime shifted = value + AbsTime(0, offset);
  // Adding a positive offset must not lower the value, nor a negative one raise it; if it does,
  // the sum has wrapped. The wrapped value is still stored.
  if ((offset > 0) ? shifted < value : shifted > value)
    WriteStatus(status, AbsTime::kStatusOverflow);
  value = shifted;
}

AbsTime AbsTimeFromTimeT(int64_t unixSeconds, int32_t& status) {
  AbsTime value(0, unixSeconds);
  AddEpochOffset(kEpochToAbsTime, 1970, value, status);
  return value;
}

}  // namespace hj::brx
