/*
 * Copies the engine library into a scratch directory, loads it from there and looks up its entry
 * points by name. Both files are in place before dlopen, so the engine can find them however early
 * it looks. Most helpers call through the table fetched by the constructor and need it to be
 * non-null.
 */
#include "platform/engine/engine_copy.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

EngineCopy::EngineCopy(const EngineOptions& options) {
  const std::string library = dir_.Path(options.flavour + ".so");
  // dlopen returns the library already loaded when it is given the same file again, so only a
  // separate file gets its own globals.
  fs::copy_file(std::string(KR_ENGINE_DIR) + "/9.0/" + options.flavour + ".so", library);
  if (options.versionFile) WriteFile(options.flavour + ".version", *options.versionFile);
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
  // symbols of one copy from serving another.
  module_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) throw std::runtime_error(dlerror());
  auto get = reinterpret_cast<KRGetCIntTableFn>(Symbol(KR_EXPORT_TABLE));
  table_ = get ? get() : nullptr;
}

// The scratch directory goes after the engine is unloaded.
EngineCopy::~EngineCopy() {
  // Members are destroyed after this body, so dir_ outlasts the module. Table and symbol pointers
  // end here.
  if (module_) dlclose(module_);
}

const KRCIntTable* EngineCopy::ServerTable() const {
  auto get = reinterpret_cast<KRGetCIntTableFn>(Symbol(KR_EXPORT_TABLE_SERVER));
  return get ? get() : nullptr;
}

void* EngineCopy::Symbol(const char* name) const { return dlsym(module_, name); }

KREngineStatsForTest EngineCopy::Stats() const {
  KREngineStatsForTest stats{};
  reinterpret_cast<KRGetStatsForTestFn>(Symbol(KR_EXPORT_GET_STATS_FOR_TEST))(&stats);
  return stats;
}

bool EngineCopy::WaitRunning(int32_t runs) const {
  auto wait = reinterpret_cast<KRWaitRunningForTestFn>(Symbol(KR_EXPORT_WAIT_RUNNING_FOR_TEST));
  return wait(runs, 10000) == 1;
}

std::string EngineCopy::WriteFile(const std::string& name, const std::string& text) const {
  dir_.WriteFile(name, text);
  return dir_.Path(name);
}

KRRefId EngineCopy::OpenApp() const {
  KRRefId app = 0;
  char error[KR_ERROR_TEXT_SIZE] = {};
  table_->openAppRef(nullptr, 3363, -1, &app, error);
  return app;
}

OpenedTav EngineCopy::OpenTav(KRRefId app, const std::string& path, KRHandle password) const {
  OpenedTav tav;
  char error[KR_ERROR_TEXT_SIZE] = {};
  // Both entries share one function type, so the table's version picks the entry and the call
  // stays the same.
  KROpenTavRefFn open = KRCIntTableVersion(table_) >= KR_TABLE_GEN_OPEN_TAV_NEW
                            ? table_->openTavRef
                            : table_->openTavRefOld;
  tav.status = open(app, path.c_str(), password, 0, &tav.id, &tav.block, &tav.desc, error);
  // Copied because the buffer ends with this call; it starts zeroed, so an engine that writes
  // nothing gives an empty text.
  tav.error = error;
  return tav;
}

KRHandle EngineCopy::MakeText(const std::string& text) const {
  KRHandle handle = nullptr;
  table_->stringToHandle(&handle, static_cast<int32_t>(text.size()), text.data());
  return handle;
}

std::string EngineCopy::Text(KRHandle handle) const {
  // A handle points to a pointer to the block, hence the double step. The length comes from count,
  // not from a terminator.
  if (!handle) return {};
  const auto* block = static_cast<const KRStringBlock*>(*handle);
  return std::string(KRStringBytes(block), static_cast<size_t>(block->count));
}

std::string EngineCopy::TakeText(KRHandle handle) const {
  // Copied out first, since the block goes with the handle.
  std::string text = Text(handle);
  table_->freeHandle(handle);
  return text;
}

// The body has to end with its own newline, or End would join its last line.
std::string TavText(const std::string& body) { return "KRTAV 1\n" + body + "End\n"; }
