/*
 * Takes one engine from module to running state and back. Init loads a module, then Start looks up
 * the table, checks it and runs the two start entries; initialized_ becomes true only when all of
 * that has succeeded. Unload reverses it by calling stop with the token that start filled in and
 * then freeing the module.
 */
#include "execution/engine_bridge/engine_loader.h"

#include <cstring>

#include "execution/engine_bridge/engine_search.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"

namespace tarvel {

using hj::brx::NString;
using hj::brx::WString;
using hj::brx::osdep::SharedLibrary;

namespace {

constexpr int32_t kKindHost = 2;
constexpr const char* kHostFallbackName = "krrt.dll";

// The engine's start arguments.
constexpr int32_t kStartMode = 2;
constexpr int32_t kStartFlags = 0;

bool HostProgramIsAFile() {
  try {
    return hj::brx::osdep::IsFile(hj::brx::osdep::_GetExeFullPath());
  } catch (const hj::brx::exception::Exception&) {
    return false;
  }
}

void LoadInto(SharedLibrary* module, SharedLibrary loaded) { module->Swap(loaded); }

}  // namespace

EngineLoader::EngineLoader(const char* version, int32_t kind) : kind_(kind) {
  // A version that does not fit leaves version_ empty rather than cut short, so a truncated text
  // never selects a different engine.
  if (kind != kKindHost && version != nullptr && std::strlen(version) < kVersionSize) {
    std::strcpy(version_, version);
  }
}

EngineLoader::~EngineLoader() { Unload(); }

bool EngineLoader::Init(const char* folderOrName) {
  if (initialized_) return true;
  LoadModule(folderOrName);
  Start();
  // A host program that loads but offers no usable table also gets here. Its module is let go
  // before the fallback library takes its place.
  if (!initialized_ && kind_ == kKindHost) {
    module_.Unload();
    LoadModule(kHostFallbackName);
    Start();
  }
  if (!initialized_) {
    table_ = nullptr;
    // The public Unload does nothing until initialized_ is set, so a module that loaded but did
    // not start has to be freed here.
    module_.Unload();
  }
  return initialized_;
}

void EngineLoader::LoadModule(const char* folderOrName) {
  if (kind_ == 0 || kind_ == 1) {
    if (folderOrName == nullptr) {
      FindRunTimeEngine(kind_, version_, &module_);
      return;
    }
    const WString dll = SharedLibrary::DecorateName(WString(EngineDllName(kind_)));
    const WString path = hj::brx::osdep::JoinPath(WString(folderOrName), dll);
    // A relative folder or a missing file leaves the module unloaded, which Start then treats as a
    // failure.
    if (hj::brx::osdep::IsAbsolutePath(path.c_str()) && hj::brx::osdep::IsFile(path)) {
      LoadInto(&module_, SharedLibrary(path));
    }
  } else if (kind_ == kKindHost) {
    if (folderOrName != nullptr) {
      LoadInto(&module_, SharedLibrary(WString(folderOrName)));
    } else if (HostProgramIsAFile()) {
      LoadInto(&module_, SharedLibrary::HostProgram());
    }
  }
}

void EngineLoader::Start() {
  if (!module_.IsLoaded()) return;
  auto get = reinterpret_cast<KRGetCIntTableFn>(module_.GetProcAddress(KR_EXPORT_TABLE, true));
  // The second export name is tried only when the module lacks the first.
  if (get == nullptr) {
    get = reinterpret_cast<KRGetCIntTableFn>(module_.GetProcAddress(KR_EXPORT_TABLE_SERVER, true));
  }
  const KRCIntTable* table = get ? get() : nullptr;
  // An engine that cannot be started, or whose table predates every
  // generation, is not used.
  if (table == nullptr || !KRCIntFunctions(table).IsSupported() || table->start == nullptr ||
      table->secondStart == nullptr) {
    return;
  }
  table_ = table;
  table_->start(&startToken_, kStartMode, kStartFlags);
  table_->secondStart(startToken_);
  initialized_ = true;
}

void EngineLoader::Unload() {
  if (!initialized_) return;
  // Stopping must precede the module's unload, because the stop function's code lives in that
  // module.
  if (startToken_ != 0 && table_ != nullptr && table_->stop != nullptr) table_->stop(startToken_);
  // Threads here have no message queue to drain before the module goes.
  module_.Unload();
  startToken_ = 0;
  table_ = nullptr;
  initialized_ = false;
}

}  // namespace tarvel
