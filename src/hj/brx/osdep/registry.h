// A read-only key of the registry, which on this platform is a text file (see
// registry_file.h for its format and where it lives). A key and its values are
// looked up case-insensitively, as Windows does. A RegKey belongs to one thread;
// opening keys from several threads at once is safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

class RegistryFile;

// Value types, numbered as the Windows registry numbers them.
enum class RegValueType : std::uint32_t { kString = 1, kExpandString = 2, kDword = 4 };

struct RegValue {
  RegValueType type = RegValueType::kString;
  WString text;             // kString and kExpandString (never expanded)
  std::uint32_t dword = 0;  // kDword
};

class RegKey {
 public:
  // Roots as callers number them; kLocalMachine32 is the 32-bit view.
  enum Root : int {
    kCurrentUser = 0,
    kLocalMachine = 1,
    kClassesRoot = 2,
    kUsers = 3,
    kLocalMachine32 = 4,
  };

  // Opens root\prefix+subKey. The default prefix is the maker's key
  // "Software\Veltrane\". A missing file or key throws WinError (2); with
  // create a missing key opens empty (nothing is ever written). A root outside
  // the table throws InvalidArgument, a machine name (remote registry) throws
  // WinError (53), and a malformed file throws WinError (1009) naming the line.
  RegKey(int root, const WString& subKey, bool readOnly = true, bool create = false,
         const WString& prefix = DefaultPrefix(), const WString& machine = WString());
  ~RegKey();
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // REG_SZ or REG_EXPAND_SZ text. Missing: WinError (2); other type: InvalidOperation.
  WString GetStringValue(const WString& name) const;
  // REG_DWORD. Missing: WinError (2); other type: InvalidOperation.
  std::uint32_t GetDWORDValue(const WString& name) const;
  // The value with its type, for callers that treat the types differently.
  RegValue QueryValue(const WString& name) const;

  // The full key path, "HKEY_LOCAL_MACHINE\Software\..." (for messages).
  const WString& Path() const { return path_; }

  static WString DefaultPrefix();

 private:
  std::shared_ptr<const RegistryFile> file_;
  WString path_;
};

// GetDWORDValue into out; WinError, InvalidArgument and InvalidOperation leave
// out untouched and report nothing. Other exceptions pass.
void ReadRegDwordNoThrow(const RegKey& key, const WString& name, std::uint32_t& out);

// One string value of root\keyPath (no prefix added), or nothing when the key
// or value cannot be read for any reason of the foundation's exception family
// (missing, wrong type, malformed file). The easy call for optional settings:
//   TryReadRegString(RegKey::kCurrentUser, L"Control Panel\\International", L"sShortDate")
std::optional<WString> TryReadRegString(int root, const WString& keyPath, const WString& name);

}  // namespace hj::brx::osdep
