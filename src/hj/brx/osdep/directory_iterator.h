// Lists the entries of one directory that match a file-name pattern
// (wildcard.h), as the pattern's directory part followed by each name, sorted by
// case-folded name so that every run sees the same order. One thread at a time.
#pragma once

#include "hj/brx/string_base.h"
#include "hj/brx/vector.h"

namespace hj::brx::osdep {

class DirectoryIterator {
 public:
  // Every entry of the pattern's directory (the part up to its last '/', or
  // the current directory) whose name matches the rest, "." and ".." included
  // when they match. A directory that cannot be read gives an empty list.
  Vector<WString> First(const WString& pattern);
};

}  // namespace hj::brx::osdep
