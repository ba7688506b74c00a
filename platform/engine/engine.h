// The state of one loaded engine module: its settings, the handle store,
// the references it has handed out (applications with their contexts, Tavs,
// projects and items), the cache of parsed Tav files, start tokens and
// counters. Thread-safe. Tav references, which every call opens and
// closes, lie in a sharded table; the other ids and the file cache, which
// calls only read, under read-mostly locks, with contexts and parsed files
// shared out per processor; the rest (tokens, context names, injected
// failures, the last calls' arguments) under one mutex that no Tav call
// takes. No lock is held while a Tav runs or a file is parsed.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/kr_engine_test_hooks.h"
#include "engine_config.h"
#include "engine_stats.h"
#include "handle_store.h"
#include "id_table.h"
#include "read_mostly_mutex.h"
#include "per_processor.h"
#include "opened_tav.h"

namespace krengine {

class Engine {
 public:
  static Engine& Instance();

  const EngineConfig& Config() const { return config_; }
  HandleStore& Handles() { return handles_; }
  EngineStats& Stats() { return stats_; }

  uint64_t Start();
  bool SecondStart(uint64_t token);
  bool Stop(uint64_t token);

  KRRefId OpenRootApp(int32_t port, int32_t timeoutMs);
  int32_t CreateContext(KRRefId app, const std::string& name, const std::string& secondText,
                        uint32_t flags, KRRefId* out, char* error);
  int32_t OpenContext(KRRefId app, const std::string& name, KRRefId* out, char* error);
  bool CloseApp(KRRefId app);
  // Equal texts for ids of one application; false for an unknown id.
  bool AppIdentity(KRRefId app, std::string* out) const;

  int32_t OpenTav(KRRefId app, const char* path, const std::string* password, KRRefId* id,
                  std::shared_ptr<OpenedTav>* out, char* error);
  std::shared_ptr<OpenedTav> FindTav(KRRefId tav) const;
  // A new application id for the application that holds the Tav; 0 if none.
  KRRefId OpenOwningApp(KRRefId tav);
  bool CloseTav(KRRefId tav);

  int32_t OpenProject(KRRefId app, const std::string& path, KRRefId* out, char* error);
  int32_t OpenProjectItem(KRRefId project, const std::string& name, KRRefId* out);
  bool CloseProject(KRRefId project);
  bool CloseProjectItem(KRRefId item);
  // The project's path or the item's name; false for an unknown id.
  bool ProjectText(KRRefId id, std::string* out) const;

  void InjectOpenFailure(int32_t skip, int32_t count, int32_t code);
  void FillStats(KREngineStatsForTest* out);

 private:
  struct Context {
    std::string name;  // empty: the root application
    std::string secondText;
    uint32_t flags = 0;
  };
  // A context lives while an application id or a Tav reference holds it: an
  // application id shares it out per processor, and a Tav reference keeps
  // the share of the processor it was opened on.
  struct AppEntry {
    SpreadShare<Context> context;
  };
  struct TavEntry {
    std::shared_ptr<OpenedTav> instance;
    std::shared_ptr<Context> context;
  };
  struct ProjectEntry {
    std::string path;
  };
  struct ItemEntry {
    std::string name;
  };

  Engine();
  // A new id for the entry, live in neither table.
  template <typename Entry>
  KRRefId Register(Entry entry);
  std::shared_ptr<Context> ContextOf(KRRefId app) const;
  // Drops the names of contexts that are gone.
  void ForgetExpiredContextsLocked();
  std::shared_ptr<const TavDefinition> Definition(const char* path, ParseError* error);
  bool InjectedFailure(int32_t* code);

  EngineConfig config_;
  HandleStore handles_;  // declared before everything that holds handles
  EngineStats stats_;
  IdAllocator ids_;
  IdTable<64, SharedMutex, TavEntry> tavs_;
  IdTable<1, ReadMostlyMutex, AppEntry, ProjectEntry, ItemEntry> refs_;
  std::shared_ptr<Context> root_;

  ReadMostlyMutex filesMutex_;
  std::map<std::string, SpreadShare<const TavDefinition>, std::less<>> tavFiles_;

  mutable std::mutex mutex_;
  uint64_t lastToken_ = 0;
  std::set<uint64_t> liveTokens_;
  std::map<std::string, std::weak_ptr<Context>> contexts_;
  std::atomic<bool> failureArmed_{false};  // lets opens pass without the mutex
  int32_t failSkip_ = 0, failCount_ = 0, failCode_ = 0;
  KREngineStatsForTest last_{};  // the "last ..." fields of the stats
};

}  // namespace krengine
