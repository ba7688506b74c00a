// Where the engine library of kind 0 ("krrt.dll") or 1 ("krqxrt.dll") and a
// version lies, by a fixed search whose first hit wins: key "DLLPath" of the
// kind's section in the host program's INI file, the host's own folder, the
// version's registry key, then the program-files folders. Reads the host's
// INI file, the registry and the environment on every call; any thread.
#pragma once

#include <cstdint>

#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/string_base.h"

namespace tarvel {

// Windows' ERROR_DLL_NOT_FOUND: the search found no engine library.
constexpr uint32_t kErrorDllNotFound = 1157;

// The engine library's name of kind 0 or 1 as the system names it
// ("krrt.dll"); SharedLibrary maps it to the file on disk.
const char* EngineDllName(int32_t kind);

// The full path of the engine library, or false when no step finds one. A
// version that is not one plain folder name (with a slash or backslash, or
// "." or "..") finds nothing.
bool FindDllPath(int32_t kind, const char* version, hj::brx::NString* path);

// Searches, and loads what it found into module: 0 (module still unloaded
// when the file is not a loadable library), or kErrorDllNotFound.
uint32_t FindRunTimeEngine(int32_t kind, const char* version,
                           hj::brx::osdep::SharedLibrary* module);

// The last step's folder ("/opt/Veltrane/Shared/Korlan Run-Time"), which
// tests cannot write to; empty restores it.
void SetFixedEngineFolderForTest(const hj::brx::NString& folder);

}  // namespace tarvel
