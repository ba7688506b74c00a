// The last-write time of a file or directory (a link's target), as the
// system's time type. Safe from any thread.
#pragma once

#include "hj/brx/abs_time.h"
#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// AbsTimeMin when the path cannot be queried; never throws.
AbsTime GetFileLastWriteTime(const WString& path);

}  // namespace hj::brx::osdep
