// One run-time engine of a kind and version: loads its module, obtains its
// C-interface table, starts it, and stops and frees it again. Kind 0 is
// "krrt.dll", kind 1 "krqxrt.dll", kind 2 the host program's own engine.
// Owned by its engine-list entry; one thread at a time.
#pragma once

#include <cstdint>

#include "engine/kr_cint_table.h"
#include "hj/brx/osdep/shared_library.h"

namespace tarvel {

class EngineLoader {
 public:
  static constexpr uint32_t kVersionSize = 12;  // at most 11 characters

  // version is copied only when it fits kVersionSize; kind 2 keeps none.
  EngineLoader(const char* version, int32_t kind);
  ~EngineLoader();  // Unload
  EngineLoader(const EngineLoader&) = delete;
  EngineLoader& operator=(const EngineLoader&) = delete;

  // Loads and starts the engine; true once started. folderOrName: for kinds
  // 0 and 1 the folder that holds the library (none: the engine search);
  // for kind 2 a module name (none: the host program), and when that has no
  // engine, "krrt.dll" through the ordinary library search. A table of
  // version 0 or below, or one without its start entries, is refused.
  bool Init(const char* folderOrName);
  // Stops the engine and frees its module; nothing when not started.
  void Unload();

  bool IsInitialized() const { return initialized_; }
  const KRCIntTable* Table() const { return table_; }
  const hj::brx::osdep::SharedLibrary& Module() const { return module_; }
  const char* Version() const { return version_; }
  int32_t Kind() const { return kind_; }

 private:
  void LoadModule(const char* folderOrName);
  void Start();

  char version_[kVersionSize] = {};
  int32_t kind_;
  hj::brx::osdep::SharedLibrary module_;
  uint64_t startToken_ = 0;
  bool initialized_ = false;
  const KRCIntTable* table_ = nullptr;
};

}  // namespace tarvel
