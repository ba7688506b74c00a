// The system's one time type: an absolute time or a duration, a signed 128-bit
// fixed-point count of seconds since 1904-01-01 00:00:00 UTC, held as a 2^-64 s
// fraction and signed whole seconds (-0.25 s is seconds -1, fraction 0.75). A
// plain value; arithmetic never throws and reports through int32 out-values.
#pragma once

#include <cstdint>

namespace hj::brx {

class AbsTime {
 public:
  // Unit codes: the units of ToCount and ScaleByUnit.
  static constexpr uint32_t kUnitAttosecond = 0x36CAD7B7;
  static constexpr uint32_t kUnitFemtosecond = 0x36CAD7BA;
  static constexpr uint32_t kUnitPicosecond = 0x36CAD7BD;
  static constexpr uint32_t kUnitNanosecond = 0x36CAD7C0;
  static constexpr uint32_t kUnitTick = 0x36CAD7C2;  // 100 ns, the FILETIME tick
  static constexpr uint32_t kUnitMicrosecond = 0x36CAD7C3;
  static constexpr uint32_t kUnitMillisecond = 0x36CAD7C6;
  static constexpr uint32_t kUnitSecond = 0x36CAD7C9;
  static constexpr uint32_t kUnitMinute = 0x36CAD7CB;
  static constexpr uint32_t kUnitHour = 0x36CAD7CD;
  static constexpr uint32_t kUnitDay = 0x36CAD7CF;

  // Rounding modes of RoundToInteger and ToCount.
  static constexpr uint32_t kRoundToNearest = 1;  // a tie goes to the even integer
  static constexpr uint32_t kRoundTowardZero = 2;
  static constexpr uint32_t kRoundUp = 3;    // toward plus infinity
  static constexpr uint32_t kRoundDown = 4;  // toward minus infinity

  // Directions of ScaleByUnit.
  static constexpr int kUnitsToSeconds = 1;
  static constexpr int kSecondsToUnits = 2;

  // Status out-values. An operation writes one only while the out-value is not
  // already negative, so the first error stays.
  static constexpr int32_t kStatusBadArgument = -50003;  // unit, rounding mode or epoch
  static constexpr int32_t kStatusOverflow = -50175;

  constexpr AbsTime() = default;
  constexpr AbsTime(uint64_t fraction, int64_t seconds) : fraction_(fraction), seconds_(seconds) {}
  constexpr explicit AbsTime(int seconds) : seconds_(seconds) {}
  constexpr explicit AbsTime(unsigned seconds) : seconds_(seconds) {}

  // FILETIME ticks (100 ns since 1601-01-01 UTC); the part below a second
  // passes through a double.
  static AbsTime FromFileTime(uint64_t ticks);
  // The system clock (UTC); defined with the other system-time calls.
  static AbsTime Now();
  // Truncates below 2^-64 s. +NaN, +infinity and values of 2^63 s or more give
  // AbsTimeMax; their negative counterparts AbsTimeMin.
  static AbsTime FromDouble(double seconds);
  static AbsTime FromParts(double whole,
                           double fraction);  // FromDouble(whole) + FromDouble(fraction)

  constexpr uint64_t Fraction() const { return fraction_; }
  constexpr int64_t Seconds() const { return seconds_; }
  bool IsNegative() const { return seconds_ < 0; }

  // Two's-complement arithmetic over all 128 bits; + and - wrap silently.
  AbsTime Subtract(const AbsTime& b) const;
  AbsTime Negate() const;
  // n > 0 shifts right (sign-filling when arithmetic and negative), n < 0 left.
  AbsTime Shift(int n, bool arithmetic) const;
  // 64.64 quotient of the magnitudes truncated toward zero, signed; the
  // remainder (dividend - quotient x divisor) takes the dividend's sign. A zero
  // divisor gives 0 with the whole dividend as remainder.
  AbsTime Divide(const AbsTime& divisor, AbsTime* remainder = nullptr) const;
  AbsTime& operator+=(const AbsTime& b);
  AbsTime& operator-=(const AbsTime& b);

  friend AbsTime operator+(const AbsTime& a, const AbsTime& b);
  friend AbsTime operator-(const AbsTime& a, const AbsTime& b) { return a.Subtract(b); }
  friend AbsTime operator-(int seconds, const AbsTime& b) { return AbsTime(seconds).Subtract(b); }
  // The exact product of the magnitudes kept to 64.64, rounded half away from
  // zero on the first dropped bit, then signed; bits above 2^63 s are lost.
  friend AbsTime operator*(const AbsTime& a, const AbsTime& b);
  friend AbsTime operator/(const AbsTime& a, const AbsTime& b) { return a.Divide(b); }

  friend bool operator==(const AbsTime& a, const AbsTime& b) {
    return a.seconds_ == b.seconds_ && a.fraction_ == b.fraction_;
  }
  friend bool operator!=(const AbsTime& a, const AbsTime& b) { return !(a == b); }
  friend bool operator<(const AbsTime& a, const AbsTime& b) {
    return a.seconds_ < b.seconds_ || (a.seconds_ == b.seconds_ && a.fraction_ < b.fraction_);
  }
  friend bool operator>(const AbsTime& a, const AbsTime& b) { return b < a; }
  friend bool operator<=(const AbsTime& a, const AbsTime& b) { return !(b < a); }
  friend bool operator>=(const AbsTime& a, const AbsTime& b) { return !(a < b); }
  bool operator!=(int seconds) const { return *this != AbsTime(seconds); }
  bool operator!=(unsigned seconds) const { return *this != AbsTime(seconds); }

  // Direction kUnitsToSeconds turns a count of the unit into seconds,
  // kSecondsToUnits seconds into the unit. Unknown unit or direction:
  // kStatusBadArgument, value unchanged; a product out of range: kStatusOverflow
  // (the wrapped product is kept).
  static void ScaleByUnit(int direction, uint32_t unitCode, AbsTime& value, int32_t& status);
  // Rounds to whole seconds (fraction 0) by mode; a result outside [min, max]
  // writes kStatusOverflow, an unknown mode kStatusBadArgument (value truncated).
  static void RoundToInteger(uint32_t mode, int64_t max, int64_t min, AbsTime& value,
                             int32_t& status);
  // The value as a signed 64-bit count of the unit, rounded by mode.
  // Elapsed milliseconds: ToCount(end - start, kUnitMillisecond, kRoundToNearest).
  static int64_t ToCount(const AbsTime& value, uint32_t unitCode, uint32_t mode, int32_t& status);
  static int64_t ToCount(const AbsTime& value, uint32_t unitCode, uint32_t mode);
  // As ToCount, counted from the epoch of year 1, 1601 or 1970. FILETIME ticks
  // are ToEpochCount(value, 1601, kUnitTick, kRoundToNearest).
  static int64_t ToEpochCount(const AbsTime& value, int epochYear, uint32_t unitCode, uint32_t mode,
                              int32_t& status);
  static int64_t ToEpochCount(const AbsTime& value, int epochYear, uint32_t unitCode,
                              uint32_t mode);
  // Unix seconds, rounded to nearest or toward zero; range errors unreported.
  static int64_t ToTimeT(const AbsTime& value, bool roundToNearest);
  // The part below one unit: for seconds the fraction alone; otherwise the
  // value minus its whole units (counted toward zero).
  static AbsTime SubSecond(const AbsTime& value, uint32_t unitCode, int32_t& status);

  double ToDouble() const;
  // The fraction of a second as a double in [0, 1); one that rounds to 1 gives 0.
  double FractionAsDouble() const;

 private:
  uint64_t fraction_ = 0;  // units of 2^-64 s; field order is a binary layout
  int64_t seconds_ = 0;
};

// Directions of AddEpochOffset.
inline constexpr int kEpochToAbsTime = 1;  // a time counted from the epoch becomes one from 1904
inline constexpr int kAbsTimeToEpoch = 2;  // and back

// Shifts value between the 1904 epoch and the epoch of year 1, 1601 or 1970.
// Another year writes kStatusBadArgument (value unchanged); a carry out of the
// signed 64-bit seconds writes kStatusOverflow (the wrapped value is kept).
void AddEpochOffset(int direction, int epochYear, AbsTime& value, int32_t& status);
// Unix seconds as the system's time.
AbsTime AbsTimeFromTimeT(int64_t unixSeconds, int32_t& status);

// The smallest value; means "no time" (an invalid file time, formatted as "").
inline constexpr AbsTime AbsTimeMin(0, INT64_MIN);
inline constexpr AbsTime AbsTimeMax(UINT64_MAX, INT64_MAX);

// The FILETIME scale of the system calls: 100 ns ticks from 1601-01-01 UTC.
inline constexpr int64_t kFileTimeTicksPerSecond = 10000000;
inline constexpr int64_t kFileTimeSecondsTo1970 = 11644473600;  // 1601-01-01 to 1970-01-01

}  // namespace hj::brx
