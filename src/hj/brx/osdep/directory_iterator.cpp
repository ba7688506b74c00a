/*
 * Splits a pattern at its last separator, reads the directory part with readdir, keeps the names
 * the wildcard accepts and sorts them before the directory part goes back in front. A directory
 * that cannot be converted or opened ends as an empty list, so callers cannot tell it from one
 * without matches.
 */
#include "hj/brx/osdep/directory_iterator.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "hj/brx/char_compare.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/system_path.h"
#include "hj/brx/osdep/wildcard.h"

namespace hj::brx::osdep {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Case-folded order; names that differ only in case fall back to code order.
bool ListingOrder(const WString& a, const WString& b) {
  const int folded = a.CompareNoCase(b);
  if (folded != 0) return folded < 0;
  // std::sort does not keep the order of equal elements, so this tie-break is what gives "A" and
  // "a" a fixed order.
  return CompareChars(a.c_str(), a.Length(), b.c_str(), b.Length()) < 0;
}

std::vector<WString> MatchingNames(const WString& directory, const WString& namePattern) {
  std::vector<WString> names;
  NString narrow;
  if (!ToSystemPath(directory, narrow)) return names;
  std::unique_ptr<DIR, DirCloser> dir(opendir(narrow.IsEmpty() ? "." : narrow.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    WString name(entry->d_name);
    if (MatchesWildcard(namePattern, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), ListingOrder);
  return names;
}

}  // namespace

Vector<WString> DirectoryIterator::First(const WString& pattern) {
  const uint32_t last = pattern.ReverseFind(kPathSeparator);
  // The separator stays with the directory, so joining is plain concatenation: "/a/b*" splits into
  // "/a/" and "b*", and a match "bc" returns as "/a/bc".
  const WString directory = last == WString::npos ? WString() : pattern.Substr(0, last + 1);
  const WString namePattern = last == WString::npos ? pattern : pattern.Substr(last + 1);
  Vector<WString> entries;
  for (const WString& name : MatchingNames(directory, namePattern))
    entries.PushBack(directory + name);
  return entries;
}

}  // namespace hj::brx::osdep
