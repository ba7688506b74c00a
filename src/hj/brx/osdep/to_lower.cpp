/*
 * Replaces each character by its LowerCase form in place, so the length stays the same.
 */
#include "hj/brx/osdep/to_lower.h"

#include "hj/brx/char_compare.h"

namespace hj::brx::osdep {

void ToLower(WString& text) {
  for (uint32_t i = 0; i < text.Length(); ++i) {
    text[i] = static_cast<wchar_t>(LowerCase(static_cast<uint32_t>(text[i])));
  }
}

}  // namespace hj::brx::osdep
