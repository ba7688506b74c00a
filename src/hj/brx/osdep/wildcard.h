// The file-name patterns of directory listings: '*' matches any run of
// characters (dots and a leading dot included), '?' exactly one, and every
// character matches without regard to case (the strings' case fold). "*.*"
// matches every name, as it does on Windows. Stateless; safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

bool MatchesWildcard(const WString& pattern, const WString& name);

}  // namespace hj::brx::osdep
