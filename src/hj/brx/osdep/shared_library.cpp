/*
 * Wraps one dlopen handle whose life follows the object. Construction settles the name and then
 * loads; copying opens the same name again rather than sharing the handle, so that each dlclose
 * gives back only its own object's reference. Lookups go through dlsym, and failures become
 * WinError.
 */
#include "hj/brx/osdep/shared_library.h"

#include <dlfcn.h>

#include <utility>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"

namespace hj::brx::osdep {

namespace {

constexpr uint32_t kErrorProcNotFound = 127;       // ERROR_PROC_NOT_FOUND
constexpr uint32_t kErrorLibraryNotLoaded = 9999;  // the loader's own number

bool EndsWithDll(const WString& leaf) {
  const uint32_t length = leaf.Length();
  return length >= 4 && leaf.Compare(length - 4, 4, L".dll") == 0;
}

}  // namespace

SharedLibrary::SharedLibrary(const WString& name, bool owns, bool /*wide*/)
    : name_(DecorateName(name)), owns_(owns) {
  Load();
}

SharedLibrary::SharedLibrary(const SharedLibrary& other)
    : name_(other.name_), owns_(other.owns_), host_(other.host_) {
  if (other.IsLoaded()) Load();
}

SharedLibrary& SharedLibrary::operator=(const SharedLibrary& other) {
  // The copy is built first, so a throw while copying leaves this object untouched, and
  // self-assignment is harmless.
  SharedLibrary copy(other);
  Swap(copy);
  return *this;  // copy unloads the old module on leaving
}

SharedLibrary::~SharedLibrary() { Unload(); }

SharedLibrary SharedLibrary::HostProgram() {
  SharedLibrary host;
  // Set before Load, which would otherwise see an empty name and do nothing.
  host.host_ = true;
  host.Load();
  return host;
}

// Judges by the leaf, so a dot in a directory does not count: "/opt/v1.2/core" becomes
// "/opt/v1.2/core.so", while "libx.so.6" stays.
WString SharedLibrary::DecorateName(const WString& name) {
  const WString leaf = GetLeafName(name);
  if (leaf.IsEmpty()) return name;
  if (EndsWithDll(leaf)) return name.Substr(0, name.Length() - 4) + L".so";
  if (leaf.Find(L'.') == WString::npos) return name + L".so";
  return name;
}

void SharedLibrary::Load() {
  if (IsLoaded()) return;
  if (host_) {
    module_ = dlopen(nullptr, RTLD_NOW);
  } else if (!name_.IsEmpty()) {
    module_ = dlopen(NString(name_).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
}

void SharedLibrary::Unload() {
  // A module not owned stays loaded, and IsLoaded remains true.
  if (!IsLoaded() || !owns_) return;
  dlclose(module_);
  module_ = nullptr;
}

void* SharedLibrary::GetProcAddress(const char* name, bool optional) const {
  if (!IsLoaded()) {
    if (optional) return nullptr;
    HJ_THROW(WinError(NString("library not loaded"), kErrorLibraryNotLoaded));
  }
  dlerror();  // clears an older error, so the text below is this lookup's
  void* address = dlsym(module_, name);
  if (address == nullptr && !optional) {
    // dlerror can be null here, since an export may exist with the address zero.
    const char* reason = dlerror();
    HJ_THROW(
        WinError(NString(reason != nullptr ? reason : "export not found"), kErrorProcNotFound));
  }
  return address;
}

void* SharedLibrary::GetProcAddress(const WString& name, bool optional) const {
  return GetProcAddress(NString(name).c_str(), optional);
}

void SharedLibrary::Swap(SharedLibrary& other) noexcept {
  name_.Swap(other.name_);
  std::swap(module_, other.module_);
  std::swap(owns_, other.owns_);
  std::swap(host_, other.host_);
}

}  // namespace hj::brx::osdep
