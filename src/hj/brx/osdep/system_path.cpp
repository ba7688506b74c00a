/*
 * Narrows a wide path only after the NUL check; the throwing form builds on the one that returns
 * false.
 */
#include "hj/brx/osdep/system_path.h"

#include "hj/brx/exception.h"

namespace hj::brx::osdep {

bool ToSystemPath(const WString& path, NString& out) {
  if (HasEmbeddedNul(path)) return false;
  out = NString(path);
  return true;
}

NString SystemPathOrThrow(const WString& path) {
  NString narrow;
  if (!ToSystemPath(path, narrow)) HJ_THROW(exception::InvalidArgument());
  return narrow;
}

}  // namespace hj::brx::osdep
