// What a path itself names, a symbolic link at its end not followed, and the
// plain names a directory holds: for code that must never be led elsewhere by
// a link, such as moving unpacked packages into place. Stateless; safe from
// any thread.
#pragma once

#include <vector>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

enum class LinkStatus {
  kMissing,    // nothing of that name
  kDirectory,  // a real directory, not a link to one
  kOther,      // a file, a symbolic link (whatever it leads to) or another entry
  kUnknown,    // cannot be examined: no access, a NUL in the path, ...
};

LinkStatus GetLinkStatus(const WString& path);

// Appends the names of the directory's entries, "." and ".." left out, in the
// order the system lists them. False when the directory cannot be read in
// full; names appended before the failure stay.
bool ListDirectoryNames(const WString& directory, std::vector<WString>& names);

}  // namespace hj::brx::osdep
