// A loaded shared library and the lookup of its exports. The system names its
// libraries as Windows does, so DecorateName maps "x" and "x.dll" to "x.so".
// Belongs to one thread at a time; a copy holds its own reference to the module.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

class SharedLibrary {
 public:
  SharedLibrary() = default;  // no name, not loaded
  // Decorates the name and loads it; a failed load leaves IsLoaded false.
  // owns: Unload and destruction free the module. wide: kept for the callers'
  // sake; both loaders are the same here.
  explicit SharedLibrary(const WString& name, bool owns = true, bool wide = false);
  // Loads again (its own reference) only when other is loaded.
  SharedLibrary(const SharedLibrary& other);
  SharedLibrary& operator=(const SharedLibrary& other);
  virtual ~SharedLibrary();

  // The host program's own module, whose exports the host executable offers.
  static SharedLibrary HostProgram();

  // A leaf name without '.' gets ".so"; a trailing ".dll" (any case) becomes
  // ".so"; any other name, and an empty one, is kept.
  static WString DecorateName(const WString& name);

  bool IsLoaded() const { return module_ != nullptr; }
  const WString& GetName() const { return name_; }
  // Never throws; nothing happens for an empty name or a loaded library.
  void Load();
  // Frees the module when loaded and owned.
  void Unload();

  // The export's address. A missing export gives null when optional, else
  // throws WinError; asked of a library not loaded it throws WinError
  // "library not loaded" (9999) unless optional.
  void* GetProcAddress(const char* name, bool optional) const;
  void* GetProcAddress(const WString& name, bool optional) const;

  void Swap(SharedLibrary& other) noexcept;

 private:
  WString name_;
  void* module_ = nullptr;
  bool owns_ = true;
  bool host_ = false;  // the host program's module: loaded by no name
};

}  // namespace hj::brx::osdep
