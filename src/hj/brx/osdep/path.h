// Path texts: '/' separates components and a path is absolute when it begins
// with '/'. Nothing here normalises case, repeated separators or "." and ".."
// (JoinConfined in confined_path.h does, for text from outside). Pure text
// operations except the current-directory pair; safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

constexpr wchar_t kPathSeparator = L'/';

// A leading '/'; an empty or null text is not absolute.
bool IsAbsolutePath(const wchar_t* path);
bool IsAbsolutePath(const char* path);

// The text after the last '/', or the whole path when it has none.
WString GetLeafName(const WString& path);

// "/a/b" gives "/a", "/a" gives "/", "a" gives "", and "/" stays "/"; the run of
// separators before the last component goes with it ("/a//b" gives "/a").
WString GetParentPath(const WString& path);

// rhs when rhs is absolute or lhs is empty; lhs + rhs when lhs ends with '/';
// else lhs + "/" + rhs.
WString JoinPath(const WString& lhs, const WString& rhs);
NString JoinPath(const NString& lhs, const NString& rhs);

// Appends '/' unless the path already ends with one; an empty path throws
// InvalidArgument.
void AppendBackslash(WString& path);

// The process's current directory; the empty string when it cannot be read.
WString GetCurrentDirectory();

// "." gives the current directory; any other path is joined to it, so an
// absolute path comes back unchanged.
WString MakeAbsolute(const WString& path);

}  // namespace hj::brx::osdep

namespace hj::brx {

// lhs / rhs is JoinPath (lhs, rhs); declared beside the string type so that
// argument-dependent lookup finds it from every namespace.
inline WString operator/(const WString& lhs, const WString& rhs) {
  return osdep::JoinPath(lhs, rhs);
}
inline NString operator/(const NString& lhs, const NString& rhs) {
  return osdep::JoinPath(lhs, rhs);
}

}  // namespace hj::brx
