/*
 * Converts stat's modification time to 100-nanosecond ticks counted from the FILETIME epoch, with
 * AbsTimeMin for a failed query or a time out of range.
 */
#include "hj/brx/osdep/file_time.h"

#include <sys/stat.h>

#include "hj/brx/osdep/system_path.h"

namespace hj::brx::osdep {

AbsTime GetFileLastWriteTime(const WString& path) {
  NString narrow;
  struct stat info;
  if (!ToSystemPath(path, narrow) || stat(narrow.c_str(), &info) != 0) return AbsTimeMin;
  const int64_t seconds = static_cast<int64_t>(info.st_mtim.tv_sec) + kFileTimeSecondsTo1970;
  // The extra 1 keeps a whole second free, so adding the nanosecond part cannot pass INT64_MAX.
  if (seconds < 0 || seconds > INT64_MAX / kFileTimeTicksPerSecond - 1) return AbsTimeMin;
  const uint64_t ticks = static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond +
                         static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
  return AbsTime::FromFileTime(ticks);
}

}  // namespace hj::brx::osdep
