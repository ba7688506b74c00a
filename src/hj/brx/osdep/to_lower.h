// In-place case conversion of wide strings by the same simple,
// locale-independent rules as the no-case comparisons.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

void ToLower(WString& text);

}  // namespace hj::brx::osdep
