/*
 * Derives the directory and base name of the executable from _GetExeFullPath, which prefers the
 * test override and otherwise reads the /proc link anew on each call. An override therefore
 * changes all three answers at once.
 */
#include "hj/brx/osdep/executable_path.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"

namespace hj::brx::osdep {

namespace {

std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}

WString& OverridePath() {
  static WString path;
  return path;
}

// readlink says nothing of truncation, so a result that fills the buffer is
// read again into a larger one.
NString ReadExeLink() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) HJ_THROW(WinError());
    // A length equal to the buffer size may mean a cut path, so 256 bytes in the first buffer lead
    // to a second read with 512. readlink writes no closing NUL, hence the explicit length.
    if (static_cast<size_t>(length) < buffer.size()) {
      return NString(buffer.data(), static_cast<uint32_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

WString _GetExeFullPath() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (!OverridePath().IsEmpty()) return OverridePath();
  }
  return MakeAbsolute(WString(ReadExeLink()));
}

WString GetExeDirectory() {
  WString directory = MakeAbsolute(GetParentPath(_GetExeFullPath()));
  AppendBackslash(directory);
  return directory;
}

WString GetExeBaseName() {
  const WString leaf = GetLeafName(_GetExeFullPath());
  const uint32_t dot = leaf.ReverseFind(L'.');
  // "tool.v2.bin" gives "tool.v2", and ".tool" gives an empty name.
  return dot == WString::npos ? leaf : leaf.Substr(0, dot);
}

void SetExeFullPathForTest(const WString& path) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  OverridePath() = path;
}

}  // namespace hj::brx::osdep
