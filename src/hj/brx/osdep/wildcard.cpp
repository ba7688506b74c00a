#include "hj/brx/osdep/wildcard.h"

#include "hj/brx/char_compare.h"

namespace hj::brx::osdep {

namespace {

bool SameCharacter(wchar_t a, wchar_t b) {
  return a == b || FoldCase(static_cast<uint32_t>(a)) == FoldCase(static_cast<uint32_t>(b));
}

}  // namespace

bool MatchesWildcard(const WString& pattern, const WString& name) {
  if (pattern == L"*.*") return true;
  // Greedy scan that returns to the last '*' on a mismatch: linear space,
  // at most pattern x name steps.
  uint32_t p = 0, n = 0;
  uint32_t star = WString::npos, starName = 0;
  while (n < name.Length()) {
    if (p < pattern.Length() && pattern[p] == L'*') {
      star = p++;
      starName = n;
    } else if (p < pattern.Length() && (pattern[p] == L'?' || SameCharacter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != WString::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.Length() && pattern[p] == L'*') ++p;
  return p == pattern.Length();
}

}  // namespace hj::brx::osdep
