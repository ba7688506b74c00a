// The Windows expansion of environment references in a text: "%NAME%" is
// replaced by the variable's value; a reference to a name that is not set
// stays as written, and so does a '%' without a closing partner. Reads the
// process environment; safe from any thread while nobody changes it.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

NString ExpandEnvironmentStrings(const NString& text);

}  // namespace hj::brx::osdep
