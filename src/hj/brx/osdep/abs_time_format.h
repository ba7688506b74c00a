// An AbsTime as text: a date and a time format in strftime form ("%#d" for no
// leading zero, as ConvertLocaleFormat writes them), optional fraction digits
// after the locale's decimal separator, in UTC or local time. Safe from any
// thread.
#pragma once

#include <cstdint>

#include "hj/brx/abs_time.h"
#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// Zone modes of AbsTimeToString.
constexpr int kZoneUtc = 0;
constexpr int kZoneLocal = 1;               // the zone's rules for that date (any other value too)
constexpr int kZoneLocalCurrentOffset = 2;  // UTC shifted by today's offset

// A null format takes the user's (GetSystemDateFormat, GetSystemTimeFormat);
// an empty one leaves its part out. The suffix follows the time after a blank.
// AbsTimeMin gives "". More than 3 digits throws InvalidArgument; a time before
// 1601 or after 9999 throws OutOfRange.
WString AbsTimeToString(const AbsTime& value, const wchar_t* dateFormat = nullptr,
                        const wchar_t* timeFormat = nullptr, uint32_t fractionDigits = 0,
                        int zoneMode = kZoneLocal, bool timeFirst = false,
                        const wchar_t* suffix = nullptr);

// Puts the decimal separator and the fraction rounded to digits digits after
// every seconds conversion (%S, %#S) of timeFormat; a fraction that rounds up
// to a whole second moves value on by one second instead and shows zeros.
void ExpandFractionalSeconds(WString& timeFormat, AbsTime& value, uint32_t digits);

}  // namespace hj::brx::osdep
