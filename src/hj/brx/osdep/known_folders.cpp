/*
 * Folder answers are tried in a fixed order: a string stored under the installer key, then, for
 * the shared folder, a path built on a second stored value, then a fixed default. A stored value
 * wins even when it is an empty string. Nothing is checked or created on disk, and an unreadable
 * registry just leads to the next choice.
 */
#include "hj/brx/osdep/known_folders.h"

#include <optional>

#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/registry.h"

namespace hj::brx::osdep {

namespace {

const wchar_t* const kInstallerKey = L"Software\\Veltrane\\Common\\Installer";

std::optional<WString> InstallerValue(int root, const wchar_t* name) {
  return TryReadRegString(root, WString(kInstallerKey), WString(name));
}

}  // namespace

WString GetCommonAppDataFolder() { return WString(L"/var/lib"); }

WString GetProgramFilesFolder() { return WString(L"/opt"); }

WString GetHJPubAppDataDir() {
  if (auto stored = InstallerValue(RegKey::kLocalMachine, L"HJPUBAPPDATADIR")) return *stored;
  return JoinPath(GetCommonAppDataFolder(), WString(L"Veltrane"));
}

WString GetHJSharedDir(bool is32Bit) {
  // The 32-bit root leads the same key text to Software\WOW6432Node, so both the key and the value
  // names differ by bitness.
  const int root = is32Bit ? RegKey::kLocalMachine32 : RegKey::kLocalMachine;
  if (auto stored = InstallerValue(root, is32Bit ? L"HJSHAREDDIR" : L"HJSHAREDDIR64"))
    return *stored;
  if (auto installed = InstallerValue(root, is32Bit ? L"HJDIR" : L"HJDIR64")) {
    return JoinPath(*installed, WString(L"Shared"));
  }
  return JoinPath(GetProgramFilesFolder(), WString(L"Veltrane/Shared"));
}

WString GetHJSharedDir64() { return GetHJSharedDir(false); }

}  // namespace hj::brx::osdep
