#include "engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "error_text.h"

namespace krengine {
namespace {

constexpr uint64_t kTokenBase = 0x4B52000000000000ull;  // "KR"

void CopyText(char* to, size_t size, const std::string& text) {
  std::snprintf(to, size, "%s", text.c_str());
}

}  // namespace

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

Engine::Engine()
    : config_(ReadEngineConfig(VersionFileFor(ThisModulePath()))),
      root_(std::make_shared<Context>()) {
  if (!config_.problem.empty()) {
    std::fprintf(stderr, "Korlan run-time engine refuses to start: %s\n", config_.problem.c_str());
  }
}

KRRefId Engine::NewIdLocked() {
  do {
    ++lastId_;
  } while (lastId_ == 0 || apps_.count(lastId_) || tavs_.count(lastId_) ||
           projects_.count(lastId_) || items_.count(lastId_));
  return lastId_;
}

KRRefId Engine::AddAppLocked(std::shared_ptr<Context> context) {
  const KRRefId id = NewIdLocked();
  apps_.emplace(id, std::move(context));
  return id;
}

void Engine::ForgetIfLastLocked(const std::shared_ptr<Context>& context) {
  if (!context->name.empty() && context.use_count() == 1) contexts_.erase(context->name);
}

uint64_t Engine::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t token = kTokenBase + ++lastToken_;
  liveTokens_.insert(token);
  ++stats_.starts;
  return token;
}

bool Engine::SecondStart(uint64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool known = liveTokens_.count(token) != 0;
  ++(known ? stats_.secondStarts : stats_.badTokens);
  return known;
}

bool Engine::Stop(uint64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool known = liveTokens_.erase(token) != 0;
  ++(known ? stats_.stops : stats_.badTokens);
  return known;
}

KRRefId Engine::OpenRootApp(int32_t port, int32_t timeoutMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_.lastOpenAppPort = port;
  last_.lastOpenAppTimeout = timeoutMs;
  return AddAppLocked(root_);
}

std::shared_ptr<Engine::Context> Engine::ContextOf(KRRefId app) const {
  auto found = apps_.find(app);
  return found == apps_.end() ? nullptr : found->second;
}

int32_t Engine::CreateContext(KRRefId app, const std::string& name, const std::string& secondText,
                              uint32_t flags, KRRefId* out, char* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ContextOf(app) || name.empty()) {
    WriteError(error, "context creation needs an open application and a name");
    return KR_ERR_ARGUMENT;
  }
  CopyText(last_.lastContextName, sizeof last_.lastContextName, name);
  CopyText(last_.lastContextSecondText, sizeof last_.lastContextSecondText, secondText);
  last_.lastContextFlags = flags;
  std::weak_ptr<Context>& slot = contexts_[name];
  if (!slot.expired()) {
    WriteError(error, "a context named %s exists already", name.c_str());
    return KR_ERR_EXISTS;
  }
  auto context = std::make_shared<Context>(Context{name, secondText, flags});
  slot = context;
  *out = AddAppLocked(std::move(context));
  return KR_OK;
}

int32_t Engine::OpenContext(KRRefId app, const std::string& name, KRRefId* out, char* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = contexts_.find(name);
  std::shared_ptr<Context> context = found == contexts_.end() ? nullptr : found->second.lock();
  if (!ContextOf(app) || !context) {
    WriteError(error, "no context named %s", name.c_str());
    return KR_ERR_FILE_NOT_FOUND;
  }
  *out = AddAppLocked(std::move(context));
  return KR_OK;
}

bool Engine::CloseApp(KRRefId app) {
  std::shared_ptr<Context> context;  // a last context dies outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = apps_.find(app);
  if (found == apps_.end()) return false;
  context = std::move(found->second);
  apps_.erase(found);
  ForgetIfLastLocked(context);
  return true;
}

bool Engine::AppIdentity(KRRefId app, std::string* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<Context> context = ContextOf(app);
  if (!context) return false;
  *out = context->name.empty() ? "root" : "context:" + context->name;
  return true;
}

bool Engine::InjectedFailure(int32_t* code) {
  if (failSkip_ > 0) {
    --failSkip_;
    return false;
  }
  if (failCount_ <= 0) return false;
  --failCount_;
  *code = failCode_;
  return true;
}

std::shared_ptr<const TavDefinition> Engine::Definition(const std::string& path,
                                                        ParseError* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = tavFiles_.find(path);
    if (found != tavFiles_.end()) {
      if (auto cached = found->second.lock()) return cached;
    }
  }
  std::shared_ptr<const TavDefinition> loaded = LoadTavFile(path, error);
  if (!loaded) return nullptr;
  ++stats_.tavFileLoads;
  std::lock_guard<std::mutex> lock(mutex_);
  std::weak_ptr<const TavDefinition>& slot = tavFiles_[path];
  if (auto raced = slot.lock()) return raced;  // another thread loaded it meanwhile
  slot = loaded;
  return loaded;
}

int32_t Engine::OpenTav(KRRefId app, const std::string& path, const std::string* password,
                        KRRefId* id, std::shared_ptr<TavInstance>* out, char* error) {
  std::shared_ptr<Context> context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.opens;
    if (password) ++stats_.opensWithPassword;
    context = ContextOf(app);
    int32_t injected = 0;
    if (context && InjectedFailure(&injected)) {
      WriteError(error, "%s: open refused for a test", path.c_str());
      return injected;
    }
  }
  if (!context) {
    WriteError(error, "unknown application reference %u", app);
    return KR_ERR_ARGUMENT;
  }
  ParseError parseError;
  std::shared_ptr<const TavDefinition> tav = Definition(path, &parseError);
  if (!tav) {
    if (parseError.line > 0) {
      WriteError(error, "%s:%d: %s", path.c_str(), parseError.line, parseError.message.c_str());
    } else {
      WriteError(error, "%s: %s", path.c_str(), parseError.message.c_str());
    }
    return parseError.status;
  }
  if (password && !tav->password.empty() && *password != tav->password) {
    WriteError(error, "%s: wrong password", path.c_str());
    return KR_ERR_PASSWORD;
  }
  auto instance = std::make_shared<TavInstance>(tav, handles_, stats_);
  if (instance->Init() != KR_OK) {
    WriteError(error, "%s: out of memory", path.c_str());
    return KR_ERR_NO_MEMORY;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  *id = NewIdLocked();
  tavs_.emplace(*id, TavRef{instance, std::move(context)});
  *out = std::move(instance);
  return KR_OK;
}

std::shared_ptr<TavInstance> Engine::FindTav(KRRefId tav) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = tavs_.find(tav);
  return found == tavs_.end() ? nullptr : found->second.instance;
}

KRRefId Engine::OpenOwningApp(KRRefId tav) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = tavs_.find(tav);
  if (found == tavs_.end()) return 0;
  return AddAppLocked(found->second.context);
}

bool Engine::CloseTav(KRRefId tav) {
  TavRef closed;  // the instance and its handles go outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = tavs_.find(tav);
  if (found == tavs_.end()) return false;
  closed = std::move(found->second);
  tavs_.erase(found);
  ForgetIfLastLocked(closed.context);
  return true;
}

int32_t Engine::OpenProject(KRRefId app, const std::string& path, KRRefId* out, char* error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    WriteError(error, "%s: no such project file", path.c_str());
    return KR_ERR_FILE_NOT_FOUND;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ContextOf(app)) return KR_ERR_ARGUMENT;
  *out = NewIdLocked();
  projects_.emplace(*out, path);
  return KR_OK;
}

int32_t Engine::OpenProjectItem(KRRefId project, const std::string& name, KRRefId* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!projects_.count(project) || name.empty()) return KR_ERR_ARGUMENT;
  *out = NewIdLocked();
  items_.emplace(*out, name);
  return KR_OK;
}

bool Engine::CloseProject(KRRefId project) {
  std::lock_guard<std::mutex> lock(mutex_);
  return projects_.erase(project) != 0;
}

bool Engine::CloseProjectItem(KRRefId item) {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.erase(item) != 0;
}

bool Engine::ProjectText(KRRefId id, std::string* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto* map : {&projects_, &items_}) {
    auto found = map->find(id);
    if (found != map->end()) {
      *out = found->second;
      return true;
    }
  }
  return false;
}

void Engine::InjectOpenFailure(int32_t skip, int32_t count, int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failSkip_ = std::max(skip, 0);
  failCount_ = std::max(count, 0);
  failCode_ = code;
}

void Engine::FillStats(KREngineStatsForTest* out) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    *out = last_;
    out->liveStarts = static_cast<int32_t>(liveTokens_.size());
    out->liveAppIds = static_cast<int64_t>(apps_.size());
    out->liveContexts = std::count_if(contexts_.begin(), contexts_.end(),
                                      [](const auto& item) { return !item.second.expired(); });
    out->liveTavRefs = static_cast<int64_t>(tavs_.size());
    out->liveProjects = static_cast<int64_t>(projects_.size());
    out->liveProjectItems = static_cast<int64_t>(items_.size());
  }
  out->tableVersion = config_.tableVersion;
  out->starts = stats_.starts;
  out->secondStarts = stats_.secondStarts;
  out->stops = stats_.stops;
  out->badTokens = stats_.badTokens;
  out->liveHandles = handles_.Live(HandleKind::kBlock);
  out->livePaths = handles_.Live(HandleKind::kPath);
  out->badFrees = handles_.BadDisposals();
  out->tavFileLoads = stats_.tavFileLoads;
  out->opens = stats_.opens;
  out->opensWithPassword = stats_.opensWithPassword;
  out->runsStarted = stats_.runsStarted;
  out->runsInProgress = stats_.RunsInProgress();
  out->runsAborted = stats_.runsAborted;
  out->abortRequests = stats_.abortRequests;
}

}  // namespace krengine
