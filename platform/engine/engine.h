// The state of one loaded engine module: its settings, the handle store,
// the references it has handed out (applications with their contexts, Tavs,
// projects and items), the cache of parsed Tav files, start tokens and
// counters. Thread-safe: one mutex guards the maps; it is never held while a
// Tav runs or a file is parsed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/kr_engine_test_hooks.h"
#include "engine_config.h"
#include "engine_stats.h"
#include "handle_store.h"
#include "tav_instance.h"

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

  int32_t OpenTav(KRRefId app, const std::string& path, const std::string* password, KRRefId* id,
                  std::shared_ptr<TavInstance>* out, char* error);
  std::shared_ptr<TavInstance> FindTav(KRRefId tav) const;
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
  struct TavRef {
    std::shared_ptr<TavInstance> instance;
    std::shared_ptr<Context> context;
  };

  Engine();
  KRRefId NewIdLocked();
  // A new application id for the context.
  KRRefId AddAppLocked(std::shared_ptr<Context> context);
  // Forgets the name of a context when `context` is its last holder.
  void ForgetIfLastLocked(const std::shared_ptr<Context>& context);
  std::shared_ptr<Context> ContextOf(KRRefId app) const;
  std::shared_ptr<const TavDefinition> Definition(const std::string& path, ParseError* error);
  bool InjectedFailure(int32_t* code);

  EngineConfig config_;
  HandleStore handles_;  // declared before everything that holds handles
  EngineStats stats_;
  mutable std::mutex mutex_;
  KRRefId lastId_ = 0;
  uint64_t lastToken_ = 0;
  std::set<uint64_t> liveTokens_;
  std::shared_ptr<Context> root_;
  std::unordered_map<KRRefId, std::shared_ptr<Context>> apps_;
  std::map<std::string, std::weak_ptr<Context>> contexts_;
  std::map<std::string, std::weak_ptr<const TavDefinition>> tavFiles_;
  std::unordered_map<KRRefId, TavRef> tavs_;
  std::unordered_map<KRRefId, std::string> projects_;  // id -> path
  std::unordered_map<KRRefId, std::string> items_;     // id -> name
  int32_t failSkip_ = 0, failCount_ = 0, failCode_ = 0;
  KREngineStatsForTest last_{};  // the "last ..." fields of the stats
};

}  // namespace krengine
