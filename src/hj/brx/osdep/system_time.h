// The system clock and the local time zone: the current time (AbsTime::Now),
// the local calendar fields of a Unix time and the zone's offset. A process-
// wide time lock serialises the zone calls, whose C-library state is shared.
#pragma once

#include <cstdint>
#include <ctime>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

struct TimeZone {
  WString name;        // the standard-time name, also during daylight time
  int16_t offset = 0;  // minutes east of UTC now, daylight saving included
};

// The zone now in force (TZ as first read, else the system's zone); the name only when
// wanted. A failed query gives no name and offset 0.
TimeZone GetTimeZone(bool wantName);

// The local calendar fields of seconds since 1970 (tm_gmtoff holds the zone
// offset then in force); false when the C library cannot convert the time.
bool LocalTimeOf(int64_t unixSeconds, std::tm& fields);

}  // namespace hj::brx::osdep
