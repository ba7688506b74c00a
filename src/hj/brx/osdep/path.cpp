/*
 * Splits and joins path texts by looking for '/' alone, without asking whether anything exists.
 * Narrow and wide joins share one template, and making a path absolute is a join with the current
 * directory on the left.
 */
#include "hj/brx/osdep/path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "hj/brx/exception.h"

namespace hj::brx::osdep {

namespace {

template <typename String>
String Join(const String& lhs, const String& rhs) {
  using C = typename String::CharType;
  // The empty lhs must be caught here, before its last character is read below. An empty rhs is
  // not special: "a" and "" give "a/".
  if (lhs.IsEmpty() || IsAbsolutePath(rhs.c_str())) return rhs;
  if (lhs[lhs.Length() - 1] == static_cast<C>(kPathSeparator)) return lhs + rhs;
  String joined(lhs);
  joined.Append(1, static_cast<C>(kPathSeparator));
  joined.Append(rhs);
  return joined;
}

}  // namespace

bool IsAbsolutePath(const wchar_t* path) { return path != nullptr && path[0] == kPathSeparator; }

bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

WString GetLeafName(const WString& path) {
  const uint32_t last = path.ReverseFind(kPathSeparator);
  return last == WString::npos ? path : path.Substr(last + 1);
}

WString GetParentPath(const WString& path) {
  const wchar_t separators[] = {kPathSeparator, 0};
  const uint32_t rootEnd = path.FindFirstNotOf(separators);
  if (rootEnd == WString::npos) return path;  // empty, or separators alone
  const uint32_t last = path.ReverseFind(kPathSeparator);
  // For "//a" rootEnd is 2 and last is 1, so the whole root "//" is returned.
  if (last == WString::npos || last < rootEnd) return path.Substr(0, rootEnd);
  // Drop the last separator with the run just before it; the run cannot reach
  // the root because a component lies between them.
  const uint32_t keep = path.FindLastNotOf(separators, last);
  // For "/a//b" last is 3 and keep is 1, which gives "/a". A trailing separator counts as the last
  // one, so "/a/" gives "/a" too.
  return path.Substr(0, keep + 1);
}

WString JoinPath(const WString& lhs, const WString& rhs) { return Join(lhs, rhs); }

NString JoinPath(const NString& lhs, const NString& rhs) { return Join(lhs, rhs); }

void AppendBackslash(WString& path) {
  if (path.IsEmpty()) HJ_THROW(exception::InvalidArgument());
  if (path[path.Length() - 1] != kPathSeparator) path.Append(1, kPathSeparator);
}

WString GetCurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means that the buffer is too small. It doubles from 256 bytes up to 1 MiB; another
    // error, or a longer path, gives the empty string.
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return WString();
    buffer.resize(buffer.size() * 2);
  }
  return WString(buffer.data());
}

WString MakeAbsolute(const WString& path) {
  // Without this case "." would be joined as text and the result would end in "/.".
  if (path.EqualsNoCase(L".")) return GetCurrentDirectory();
  // If the current directory cannot be read, the left side is empty and a relative path comes back
  // still relative.
  return JoinPath(GetCurrentDirectory(), path);
}

}  // namespace hj::brx::osdep
