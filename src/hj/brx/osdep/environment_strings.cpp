/*
 * Copies the text from left to right in one pass, replacing closed "%NAME%" pairs; an inserted
 * value is not scanned again.
 */
#include "hj/brx/osdep/environment_strings.h"

#include <cstdlib>

namespace hj::brx::osdep {

NString ExpandEnvironmentStrings(const NString& text) {
  NString result;
  uint32_t position = 0;
  while (position < text.Length()) {
    const uint32_t open = text.Find('%', position);
    const uint32_t close = open == NString::npos ? NString::npos : text.Find('%', open + 1);
    if (close == NString::npos) {
      result.Append(text, position);
      break;
    }
    result.Append(text, position, open - position);
    const NString name = text.Substr(open + 1, close - open - 1);
    const char* value = name.IsEmpty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      result.Append(value);
    } else {
      // Both signs are used up here: with A unset, "%A%B%" stays whole even if B is set, since the
      // second '%' cannot open "%B%".
      result.Append(text, open, close - open + 1);
    }
    position = close + 1;
  }
  return result;
}

}  // namespace hj::brx::osdep
