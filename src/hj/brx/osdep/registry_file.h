// The text file that stands in for the Windows registry, read-only. It is named
// by the environment variable HJ_REGISTRY_FILE, else /etc/veltrane/registry.ini:
//
//   ; a comment (also '#')
//   [HKEY_LOCAL_MACHINE\Software\Veltrane\Common\Installer]
//   HJPUBAPPDATADIR = sz:/srv/veltrane
//   Path = expand_sz:$HOME/bin        (kept as written, never expanded)
//   ShowReleaseAsserts = dword:2      (decimal, or hexadecimal after 0x)
//
// A section is a full key path under HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT or HKEY_USERS, and names every key above it too. The 32-bit
// view of HKEY_LOCAL_MACHINE\Software\X lives at Software\WOW6432Node\X, as on
// Windows. Names ignore case, '/' in a key path reads as '\', blanks around
// names and values are ignored, and a later value of a name replaces an earlier
// one. A missing file is an empty registry; a malformed line makes the whole
// file unusable (Error() names the line). Immutable once loaded; shared freely.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "hj/brx/osdep/registry.h"
#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

class RegistryFile {
 public:
  // Windows error numbers of a file that cannot serve.
  static constexpr uint32_t kErrorUnreadable = 5;    // ERROR_ACCESS_DENIED
  static constexpr uint32_t kErrorMalformed = 1009;  // ERROR_BADDB

  // The file named by the environment, re-read whenever it changes on disk.
  static std::shared_ptr<const RegistryFile> Current();
  static NString CurrentPath();

  // Parses text; sourceName only appears in error messages.
  static std::shared_ptr<const RegistryFile> Parse(const NString& text, const NString& sourceName);
  // A file that cannot serve at all (unreadable, or malformed).
  static std::shared_ptr<const RegistryFile> Failed(uint32_t windowsError, const NString& message);

  // Key paths are full ("HKEY_LOCAL_MACHINE\Software\..."), normalised.
  bool HasKey(const WString& keyPath) const;
  const RegValue* FindValue(const WString& keyPath, const WString& name) const;

  // 0 when the file serves; else a Windows error number with its message.
  uint32_t ErrorCode() const { return errorCode_; }
  const NString& ErrorMessage() const { return errorMessage_; }

  // The full path of a key below a root numbered as RegKey numbers them, in
  // that root's view; a root outside the table throws InvalidArgument.
  static WString FullKeyPath(int root, const WString& path);
  // '/' becomes '\', runs of '\' become one, and '\' and blanks at either end go.
  static WString NormaliseKeyPath(const WString& path);

 private:
  class Parser;
  using Values = std::map<WString, RegValue>;  // ordered ignoring case

  std::map<WString, Values> keys_;  // ordered ignoring case
  uint32_t errorCode_ = 0;
  NString errorMessage_;
};

}  // namespace hj::brx::osdep
