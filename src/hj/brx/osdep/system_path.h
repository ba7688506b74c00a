// Converts a wide path into the bytes the system calls take (UTF-8, invalid
// characters kept by the codec's escapes). A path with an embedded NUL would
// reach the system cut short at the NUL, so it is refused instead.
// Stateless; safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

inline bool HasEmbeddedNul(const WString& path) { return path.Find(L'\0') != WString::npos; }

// False (out untouched) when the path holds an embedded NUL.
bool ToSystemPath(const WString& path, NString& out);

// As above, but a refused path throws InvalidArgument.
NString SystemPathOrThrow(const WString& path);

}  // namespace hj::brx::osdep
