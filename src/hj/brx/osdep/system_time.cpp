/*
 * Reads the clock for AbsTime::Now and the C library's zone data for the two zone functions. Those
 * share one lock, made on first use, and hold it until they return.
 */
#include "hj/brx/osdep/system_time.h"

#include <time.h>

#include "hj/brx/abs_time.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"

namespace hj::brx {

namespace {

osdep::CriticalSection& TimeLock() {
  static osdep::CriticalSection lock;
  return lock;
}

}  // namespace

// clock_gettime is safe from any thread, so the clock takes no lock.
AbsTime AbsTime::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t seconds = static_cast<uint64_t>(now.tv_sec + kFileTimeSecondsTo1970);
  // Ticks are 100 ns long, so 1,500 ns add 15.
  const uint64_t ticks =
      seconds * kFileTimeTicksPerSecond + static_cast<uint64_t>(now.tv_nsec) / 100;
  return FromFileTime(ticks);
}

namespace osdep {

bool LocalTimeOf(int64_t unixSeconds, std::tm& fields) {
  const time_t seconds = static_cast<time_t>(unixSeconds);
  ScopedLock lock(TimeLock());
  return localtime_r(&seconds, &fields) != nullptr;
}

TimeZone GetTimeZone(bool wantName) {
  TimeZone zone;
  const time_t now = time(nullptr);
  std::tm fields{};
  ScopedLock lock(TimeLock());
  if (localtime_r(&now, &fields) == nullptr) return zone;
  // Seconds to minutes: 19800 gives 330.
  zone.offset = static_cast<int16_t>(fields.tm_gmtoff / 60);
  // tzname is global to the process, so it is copied while the lock is held.
  if (wantName) zone.name = WString(tzname[0]);
  return zone;
}

}  // namespace osdep

}  // namespace hj::brx
