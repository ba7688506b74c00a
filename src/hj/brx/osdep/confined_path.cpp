/*
 * Joins a relative path to a base directory, refusing paths that would lead outside it. The text
 * is judged first: it is split into components, and an absolute path or a ".." component is
 * refused. The existing part of the joined path is then walked on disk to check its links. The
 * path is filled in after both stages accept, from the base as given and the remaining components,
 * without resolving links.
 */
#include "hj/brx/osdep/confined_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/system_path.h"

namespace hj::brx::osdep {

namespace {

using Refusal = ConfinedJoinRefusal;

struct Text {
  Refusal refusal;
  const char* description;
};

// The one table of refusal texts.
const Text kRefusalTexts[] = {
    {Refusal::kNone, "accepted"},
    {Refusal::kBaseNotAbsolute, "base directory is not absolute"},
    {Refusal::kEmbeddedNul, "path holds a NUL character"},
    {Refusal::kAbsolute, "path is absolute"},
    {Refusal::kParentComponent, "path holds a \"..\" component"},
    {Refusal::kEscapesBase, "path does not resolve inside the base directory"},
};

// Splits the relative text into its components; '\' counts as '/'.
Refusal SplitComponents(const WString& relative, std::vector<WString>& components,
                        bool& trailingSeparator) {
  WString normalised(relative);
  for (uint32_t i = 0; i < normalised.Length(); ++i) {
    // Done before the absolute test, so a leading '\' is judged like a leading '/'.
    if (normalised[i] == L'\\') normalised[i] = kPathSeparator;
  }
  if (IsAbsolutePath(normalised.c_str())) return Refusal::kAbsolute;
  uint32_t start = 0;
  // Empty and "." components are dropped, so "a//./b" gives "a" and "b". Each round moves start
  // past the separator, and after the last component it exceeds the length, which ends the loop.
  while (start <= normalised.Length()) {
    uint32_t end = normalised.Find(kPathSeparator, start);
    if (end == WString::npos) end = normalised.Length();
    WString component = normalised.Substr(start, end - start);
    // Exact comparisons: no case folding applies to dots.
    if (component.Compare(WString(L"..")) == 0) return Refusal::kParentComponent;
    if (!component.IsEmpty() && component.Compare(WString(L".")) != 0) {
      components.push_back(std::move(component));
    }
    start = end + 1;
  }
  trailingSeparator =
      !normalised.IsEmpty() && normalised[normalised.Length() - 1] == kPathSeparator;
  return Refusal::kNone;
}

std::string RealPath(const NString& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Both texts are resolved paths; an empty one could not be resolved.
bool Inside(const std::string& resolved, const std::string& base) {
  if (resolved.empty() || base.empty()) return false;
  if (resolved == base || base == "/") return true;
  // The character after the prefix must be a separator: base "/srv/a" accepts "/srv/a/x" but not
  // "/srv/ab". The root is handled above because it already ends in one.
  return resolved.size() > base.size() && resolved.compare(0, base.size(), base) == 0 &&
         resolved[base.size()] == '/';
}

// Walks the existing part of the joined path; every link met must resolve
// inside the base. The walk stops where the path stops existing.
Refusal CheckLinks(const NString& base, const std::vector<WString>& components) {
  std::string realBase;
  NString prefix(base);
  for (const WString& component : components) {
    if (prefix.IsEmpty() || prefix[prefix.Length() - 1] != '/') prefix.Append(1, '/');
    prefix.Append(NString(component));
    struct stat info;
    // lstat describes the last component itself rather than its target, so a link is seen as a
    // link.
    if (lstat(prefix.c_str(), &info) != 0) {
      // Nothing of that name can exist, so no link lies further on; any other
      // failure leaves the way unchecked.
      const bool absent = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
      return absent ? Refusal::kNone : Refusal::kEscapesBase;
    }
    if (!S_ISLNK(info.st_mode)) continue;
    // The base is resolved at the first link met, so a path without links needs no realpath call.
    // If it cannot be resolved it stays empty, and Inside then refuses the link.
    if (realBase.empty()) realBase = RealPath(base);
    // A dangling link has no resolved path, so it is refused too.
    if (!Inside(RealPath(prefix), realBase)) return Refusal::kEscapesBase;
  }
  return Refusal::kNone;
}

}  // namespace

ConfinedJoin JoinConfined(const WString& base, const WString& relative) {
  ConfinedJoin result;
  NString narrowBase;
  // NUL characters are ruled out before the C-string calls below, which would stop reading at one.
  // A base that ToSystemPath rejects gets the same refusal.
  if (HasEmbeddedNul(relative) || !ToSystemPath(base, narrowBase)) {
    result.refusal = Refusal::kEmbeddedNul;
    return result;
  }
  if (!IsAbsolutePath(base.c_str())) {
    result.refusal = Refusal::kBaseNotAbsolute;
    return result;
  }
  std::vector<WString> components;
  bool trailingSeparator = false;
  result.refusal = SplitComponents(relative, components, trailingSeparator);
  // The walk relies on the split having refused "..", so every step goes one level deeper.
  if (result.refusal == Refusal::kNone) result.refusal = CheckLinks(narrowBase, components);
  if (result.IsRefused()) return result;

  result.path = base;
  for (const WString& component : components) {
    // The base passed the absolute test, so it is not empty and has a last character. Base "/"
    // with "a" gives "/a", without a doubled separator.
    if (result.path[result.path.Length() - 1] != kPathSeparator)
      result.path.Append(1, kPathSeparator);
    result.path.Append(component);
  }
  // Splitting lost the final separator, so "a/" gets it back here; "./" leaves no component and
  // returns the base as given.
  if (trailingSeparator && !components.empty()) result.path.Append(1, kPathSeparator);
  return result;
}

const char* DescribeRefusal(ConfinedJoinRefusal refusal) {
  for (const Text& text : kRefusalTexts) {
    if (text.refusal == refusal) return text.description;
  }
  return "unknown refusal";
}

}  // namespace hj::brx::osdep
