/*
 * Finds an engine library by trying a fixed series of places and returns the first one that holds
 * the file. FindRunTimeEngine calls FindDllPath, which checks kind and version and runs Search;
 * each step there builds a folder and leaves the final test to TryFolder. A step that cannot work,
 * through a missing key, an overlong text or a caught exception, returns no value, and the search
 * moves on. Only the override of the last folder is shared state, and it has its own lock.
 */
#include "execution/engine_bridge/engine_search.h"

#include <mutex>
#include <optional>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/environment_strings.h"
#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/private_profile.h"
#include "hj/brx/osdep/registry.h"

namespace tarvel {

using hj::brx::NString;
using hj::brx::WString;
using namespace hj::brx::osdep;

namespace {

// The search's buffers: a path holds at most 259 characters, a key name 199;
// a text that would not fit makes its step miss.
constexpr uint32_t kPathBufferSize = 260;
constexpr uint32_t kKeyNameBufferSize = 200;

struct SearchParams {
  const char* dllName;
  const char* registryKey;  // under HKEY_LOCAL_MACHINE
  const char* iniSection;   // of the host program's INI file
};

// Indexed by kind, so the order of the rows must stay as it is.
constexpr SearchParams kSearchParams[] = {
    {"krrt.dll", "SOFTWARE\\Veltrane\\Korlan Run-Time", "KRRT"},
    {"krqxrt.dll", "SOFTWARE\\Veltrane\\Korlan QX Run-Time", "KRQXRT"},
};

constexpr const char* kExpandedFolder = "%ProgramFiles%/Veltrane/Shared/Korlan Run-Time";
constexpr const char* kBelowProgramFiles = "Veltrane/Shared/Korlan Run-Time";
constexpr const char* kFixedFolder = "/opt/Veltrane/Shared/Korlan Run-Time";
constexpr const wchar_t* kWindowsKey = L"Software\\Microsoft\\Windows\\CurrentVersion";

std::mutex& FixedFolderLock() {
  static std::mutex lock;
  return lock;
}

NString& FixedFolderOverride() {
  static NString folder;
  return folder;
}

NString FixedFolder() {
  std::lock_guard<std::mutex> guard(FixedFolderLock());
  // Returned by value, so the caller's copy stays valid when the override is changed after the
  // lock is released.
  return FixedFolderOverride().IsEmpty() ? NString(kFixedFolder) : FixedFolderOverride();
}

bool Fits(const NString& text, uint32_t bufferSize) { return text.Length() < bufferSize; }

// folder + '/' + name when that fits a path buffer.
std::optional<NString> AppendPathComponent(const NString& folder, const NString& name) {
  NString joined = JoinPath(folder, name);
  // The limit leaves room for a terminating null. A folder of 250 characters, the slash and an
  // 8-character name make 259 and fit; one character more misses. An empty folder is refused
  // because joining it would not give a path below any folder.
  if (folder.IsEmpty() || !Fits(joined, kPathBufferSize)) return std::nullopt;
  return joined;
}

// The engine library in folder, when it is there as a file.
std::optional<NString> TryFolder(const NString& folder, const SearchParams& params) {
  // Folders come from the INI file, the registry and the environment; a relative one would depend
  // on the current directory, so it counts as a miss.
  if (!Fits(folder, kPathBufferSize) || !IsAbsolutePath(folder.c_str())) return std::nullopt;
  const WString dll = SharedLibrary::DecorateName(WString(params.dllName));
  const std::optional<NString> candidate = AppendPathComponent(folder, NString(dll));
  if (!candidate || !IsFile(WString(*candidate))) return std::nullopt;
  return candidate;
}

std::optional<NString> FromVersionFolder(const NString& base, const char* version,
                                         const SearchParams& params) {
  const std::optional<NString> folder = AppendPathComponent(base, NString(version));
  return folder ? TryFolder(*folder, params) : std::nullopt;
}

// A string value of HKEY_LOCAL_MACHINE\key, REG_EXPAND_SZ values expanded.
std::optional<NString> ReadMachineString(const WString& key, const WString& name) {
  try {
    const RegKey regKey(RegKey::kLocalMachine, key, true, false, WString());
    const RegValue value = regKey.QueryValue(name);
    // Values of other registry types fall through to the empty result.
    if (value.type == RegValueType::kString) return NString(value.text);
    if (value.type == RegValueType::kExpandString) {
      return ExpandEnvironmentStrings(NString(value.text));
    }
  } catch (const hj::brx::exception::Exception&) {
    // a missing key or value, or an unusable registry: the step misses
  }
  return std::nullopt;
}

// The host program's INI file names a folder, else the host's own folder.
std::optional<NString> FromHost(const SearchParams& params) {
  try {
    const WString directory = GetExeDirectory();
    const NString iniFile(directory + GetExeBaseName() + L".ini");
    char folder[kPathBufferSize];
    // The default is an empty string, so a missing file, section or key gives 0 and goes straight
    // to the host's own folder. A configured folder that lacks the library does the same.
    if (GetPrivateProfileStringA(params.iniSection, "DLLPath", "", folder, sizeof folder,
                                 iniFile.c_str()) != 0) {
      if (std::optional<NString> hit = TryFolder(NString(folder), params)) return hit;
    }
    return TryFolder(NString(directory), params);
  } catch (const hj::brx::exception::Exception&) {
    // Only this step ends here; Search still tries the registry and the folders after it.
    return std::nullopt;  // the executable's path cannot be had
  }
}

std::optional<NString> FromRegistry(const char* version, const SearchParams& params) {
  const NString key = NString(params.registryKey) + "\\" + version;
  // With the kind 0 key of 33 characters and one backslash, a version of up to 165 characters
  // stays within the 199 allowed.
  if (!Fits(key, kKeyNameBufferSize)) return std::nullopt;
  const std::optional<NString> folder = ReadMachineString(WString(key), WString(L"Path"));
  // The registry value names the folder that holds the library itself, so no version folder is
  // appended as the program-files steps do.
  return folder ? TryFolder(*folder, params) : std::nullopt;
}

std::optional<NString> FromExpandedProgramFiles(const char* version, const SearchParams& params) {
  const NString expanded = ExpandEnvironmentStrings(NString(kExpandedFolder));
  // A leading '%' means that the variable was not set and its name was left in the text.
  if (expanded.IsEmpty() || !Fits(expanded, kPathBufferSize) || expanded[0] == '%') {
    return std::nullopt;
  }
  return FromVersionFolder(expanded, version, params);
}

std::optional<NString> FromProgramFilesDir(const char* version, const SearchParams& params) {
  // Asks the registry for the program-files folder, which can succeed where the environment
  // variable is missing.
  const std::optional<NString> programFiles =
      ReadMachineString(WString(kWindowsKey), WString(L"ProgramFilesDir"));
  if (!programFiles || !Fits(*programFiles, kPathBufferSize)) return std::nullopt;
  const std::optional<NString> base =
      AppendPathComponent(*programFiles, NString(kBelowProgramFiles));
  return base ? FromVersionFolder(*base, version, params) : std::nullopt;
}

// The version becomes a folder and a registry key name: one plain name only.
bool IsPlainName(const char* version) {
  const NString text(version);
  // Keeps the version to a single level below its base: "8.6" passes, while "../8.6" is refused
  // for its slash, since joining it would lead out of the base folder.
  return !text.IsEmpty() && text.FindFirstOf("/\\") == NString::npos && text != "." && text != "..";
}

std::optional<NString> Search(const char* version, const SearchParams& params) {
  // This step ignores the version, so a library named by the INI file or lying beside the host
  // program wins whatever version was asked for.
  std::optional<NString> hit = FromHost(params);
  if (!hit) hit = FromRegistry(version, params);
  if (!hit) hit = FromExpandedProgramFiles(version, params);
  if (!hit) hit = FromProgramFilesDir(version, params);
  if (!hit) hit = FromVersionFolder(FixedFolder(), version, params);
  return hit;
}

}  // namespace

const char* EngineDllName(int32_t kind) {
  return kind == 0 || kind == 1 ? kSearchParams[kind].dllName : nullptr;
}

bool FindDllPath(int32_t kind, const char* version, NString* path) {
  // The kind must be checked before it is used as an index into the two-row table.
  if ((kind != 0 && kind != 1) || version == nullptr || !IsPlainName(version)) return false;
  const std::optional<NString> hit = Search(version, kSearchParams[kind]);
  if (hit && path) *path = *hit;
  return hit.has_value();
}

uint32_t FindRunTimeEngine(int32_t kind, const char* version, SharedLibrary* module) {
  NString path;
  if (!FindDllPath(kind, version, &path)) return kErrorDllNotFound;
  SharedLibrary loaded{WString(path)};
  // The caller's module changes only after a successful search; on a miss it is left as it was.
  module->Swap(loaded);
  return 0;
}

void SetFixedEngineFolderForTest(const NString& folder) {
  // Takes the same lock as FixedFolder, so a search on another thread sees either the old folder
  // or the new one.
  std::lock_guard<std::mutex> guard(FixedFolderLock());
  FixedFolderOverride() = folder;
}

}  // namespace tarvel
