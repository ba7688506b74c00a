/*
 * Maps the numeric ids and start tokens that callers hold to shared objects inside the engine. An
 * open goes from the application id to its context, past the injected failures and the password
 * check, through the cache of parsed files, and gets an id only once the instance is ready.
 * Lookups copy a shared pointer out of the table, so an object in use outlives a close on another
 * thread. Where both are held, mutex_ is taken before a table's lock, so nothing that runs under a
 * table's lock may take mutex_.
 */
#include "engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <vector>

#include "error_text.h"

namespace krengine {
namespace {

// Tokens count up from here, the first being 0x4B52000000000001, so zero or a small number is
// never a live token.
constexpr uint64_t kTokenBase = 0x4B52000000000000ull;  // "KR"

// Text longer than size - 1 bytes is cut, and the result is terminated either way. An embedded
// zero byte ends the copy early.
void CopyText(char* to, size_t size, const std::string& text) {
  std::snprintf(to, size, "%s", text.c_str());
}

}  // namespace

// Built on the first call, which is also when the version file is read; the language makes threads
// that arrive meanwhile wait for it.
Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

Engine::Engine()
    : config_(ReadEngineConfig(VersionFileFor(ThisModulePath()))),
      root_(std::make_shared<Context>()) {
  // Construction goes on after a refusal. The reader has set nullTable as well, and that is what
  // makes the exports answer null.
  if (!config_.problem.empty()) {
    std::fprintf(stderr, "Korlan run-time engine refuses to start: %s\n", config_.problem.c_str());
  }
}

template <typename Entry>
KRRefId Engine::Register(Entry entry) {
  for (;;) {
    const KRRefId id = ids_.Next();
    // An id may still be live from before the numbers came round.
    bool entered;
    // The entry's type picks the table at compile time. The other table is asked first, so the
    // entry is not moved from when the id is taken there.
    if constexpr (std::is_same_v<Entry, TavEntry>) {
      entered = !refs_.Contains(id) && tavs_.Insert(id, std::move(entry));
    } else {
      entered = !tavs_.Contains(id) && refs_.Insert(id, std::move(entry));
    }
    if (entered) return id;
  }
}

uint64_t Engine::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The counter only grows, so a stopped token's number is not handed out to a later start.
  const uint64_t token = kTokenBase + ++lastToken_;
  liveTokens_.insert(token);
  stats_.starts.Add(1);
  return token;
}

bool Engine::SecondStart(uint64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only looks the token up. Second starts are not nested: one Stop ends the token however many of
  // them came before.
  const bool known = liveTokens_.count(token) != 0;
  (known ? stats_.secondStarts : stats_.badTokens).Add(1);
  return known;
}

bool Engine::Stop(uint64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erasing tells a live token from an unknown one, so stopping the same token twice counts once
  // as a stop and once as a bad token.
  const bool known = liveTokens_.erase(token) != 0;
  (known ? stats_.stops : stats_.badTokens).Add(1);
  return known;
}

KRRefId Engine::OpenRootApp(int32_t port, int32_t timeoutMs) {
  {
    // Port and timeout are only recorded for the stats. Each call gets a new id, but all of them
    // share root_.
    std::lock_guard<std::mutex> lock(mutex_);
    last_.lastOpenAppPort = port;
    last_.lastOpenAppTimeout = timeoutMs;
  }
  return Register(AppEntry{SpreadShare<Context>(root_)});
}

// Null when the id is unknown or belongs to another kind of entry. The share taken here keeps the
// context alive after the id is closed.
std::shared_ptr<Engine::Context> Engine::ContextOf(KRRefId app) const {
  std::shared_ptr<Context> context;
  refs_.Visit<AppEntry>(app,
                        [&context](const AppEntry& entry) { context = entry.context.Share(); });
  return context;
}

// The caller holds mutex_. This runs only when a context is created, so until then expired names
// stay in the map and other readers of contexts_ must expect them.
void Engine::ForgetExpiredContextsLocked() {
  for (auto it = contexts_.begin(); it != contexts_.end();) {
    it = it->second.expired() ? contexts_.erase(it) : std::next(it);
  }
}

int32_t Engine::CreateContext(KRRefId app, const std::string& name, const std::string& secondText,
                              uint32_t flags, KRRefId* out, char* error) {
  // An empty name is refused because it marks the root application in AppIdentity.
  if (!refs_.Has<AppEntry>(app) || name.empty()) {
    WriteError(error, "context creation needs an open application and a name");
    return KR_ERR_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  CopyText(last_.lastContextName, sizeof last_.lastContextName, name);
  CopyText(last_.lastContextSecondText, sizeof last_.lastContextSecondText, secondText);
  last_.lastContextFlags = flags;
  ForgetExpiredContextsLocked();
  // A new name gets an empty weak pointer here, which counts as expired, so one test covers both a
  // free name and a taken one.
  std::weak_ptr<Context>& slot = contexts_[name];
  if (!slot.expired()) {
    WriteError(error, "a context named %s exists already", name.c_str());
    return KR_ERR_EXISTS;
  }
  auto context = std::make_shared<Context>(Context{name, secondText, flags});
  // The map holds the context weakly, so the name becomes free when the last application id or Tav
  // reference lets go. The local pointer keeps it alive until it is registered.
  slot = context;
  *out = Register(AppEntry{SpreadShare<Context>(context)});
  return KR_OK;
}

int32_t Engine::OpenContext(KRRefId app, const std::string& name, KRRefId* out, char* error) {
  std::shared_ptr<Context> context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = contexts_.find(name);
    // lock() yields either a live share or null in one step, so a last close on another thread
    // cannot slip in between a check and the use.
    if (found != contexts_.end()) context = found->second.lock();
  }
  if (!refs_.Has<AppEntry>(app) || !context) {
    WriteError(error, "no context named %s", name.c_str());
    return KR_ERR_FILE_NOT_FOUND;
  }
  *out = Register(AppEntry{SpreadShare<Context>(context)});
  return KR_OK;
}

bool Engine::CloseApp(KRRefId app) {
  AppEntry closed;  // a last context dies outside the lock
  return refs_.Take(app, &closed);
}

bool Engine::AppIdentity(KRRefId app, std::string* out) const {
  std::shared_ptr<Context> context = ContextOf(app);
  // The prefix keeps a context that is itself named "root" apart from the root application: it
  // answers "context:root".
  if (!context) return false;
  *out = context->name.empty() ? "root" : "context:" + context->name;
  return true;
}

// With skip 2 and count 1, the first two opens pass, the third gets the code, and the flag is then
// cleared so that later opens skip the mutex again.
bool Engine::InjectedFailure(int32_t* code) {
  if (!failureArmed_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (failSkip_ > 0) {
    --failSkip_;
    return false;
  }
  // Another thread may have used up the last failure between the flag check and the lock. This
  // test also makes the relaxed store below enough, since a stale flag costs only one trip through
  // the mutex.
  if (failCount_ <= 0) return false;
  if (--failCount_ == 0) failureArmed_.store(false, std::memory_order_relaxed);
  *code = failCode_;
  return true;
}

// The cache holds each parsed file itself, shared out per processor, so an
// open adds one to the count of its processor's share only. When no share
// is held beyond the cache's own, every reference to the file has closed,
// and it is read again.
std::shared_ptr<const TavDefinition> Engine::Definition(const char* path, ParseError* error) {
  // The map's transparent comparison takes a view, so a cache hit builds no string.
  const std::string_view key(path);
  {
    ReadMostlyMutex::Reading lock(filesMutex_);
    auto found = tavFiles_.find(key);
    if (found != tavFiles_.end() && found->second.Shared()) return found->second.Share();
  }
  // Parsed without a lock, so two threads may load the same file at once. Both loads are counted,
  // and the later one drops its copy for the one already in the cache.
  std::shared_ptr<const TavDefinition> loaded = LoadTavFile(path, error);
  if (!loaded) return nullptr;
  stats_.tavFileLoads.Add(1);
  SpreadShare<const TavDefinition> shares(loaded);
  // Must stay declared above the lock: locals are destroyed in reverse order, so the lock is
  // released before these files are freed.
  std::vector<SpreadShare<const TavDefinition>> unused;  // freed after the lock
  ReadMostlyMutex::Writing lock(filesMutex_);
  auto found = tavFiles_.find(key);
  if (found != tavFiles_.end() && found->second.Shared()) {
    return found->second.Share();  // another thread loaded it meanwhile
  }
  // Files that nobody has open are let go, so that none stays for good.
  for (auto it = tavFiles_.begin(); it != tavFiles_.end();) {
    if (it->second.Shared()) {
      ++it;
      continue;
    }
    unused.push_back(std::move(it->second));
    it = tavFiles_.erase(it);
  }
  // The sweep has also removed an unshared entry under this same key. Without that, emplace would
  // keep the old file and ignore the new one.
  return tavFiles_.emplace(std::string(key), std::move(shares)).first->second.Share();
}

int32_t Engine::OpenTav(KRRefId app, const char* path, const std::string* password, KRRefId* id,
                        std::shared_ptr<OpenedTav>* out, char* error) {
  stats_.opens.Add(1);
  if (password) stats_.opensWithPassword.Add(1);
  std::shared_ptr<Context> context = ContextOf(app);
  int32_t injected = 0;
  // The context is tested first, so an open with an unknown application does not use up an
  // injected failure.
  if (context && InjectedFailure(&injected)) {
    WriteError(error, "%s: open refused for a test", path);
    return injected;
  }
  if (!context) {
    WriteError(error, "unknown application reference %u", app);
    return KR_ERR_ARGUMENT;
  }
  ParseError parseError;
  std::shared_ptr<const TavDefinition> tav = Definition(path, &parseError);
  if (!tav) {
    if (parseError.line > 0) {
      WriteError(error, "%s:%d: %s", path, parseError.line, parseError.message.c_str());
    } else {
      WriteError(error, "%s: %s", path, parseError.message.c_str());
    }
    return parseError.status;
  }
  if (password && !tav->password.empty() && *password != tav->password) {
    WriteError(error, "%s: wrong password", path);
    return KR_ERR_PASSWORD;
  }
  auto instance = std::make_shared<OpenedTav>(std::move(tav), handles_, stats_);
  // The id is registered only after Init succeeds, so a failed open leaves no table entry and does
  // not touch *id or *out.
  if (instance->Init() != KR_OK) {
    WriteError(error, "%s: out of memory", path);
    return KR_ERR_NO_MEMORY;
  }
  *id = Register(TavEntry{instance, std::move(context)});
  *out = std::move(instance);
  return KR_OK;
}

std::shared_ptr<OpenedTav> Engine::FindTav(KRRefId tav) const {
  std::shared_ptr<OpenedTav> instance;
  tavs_.Visit<TavEntry>(tav, [&instance](const TavEntry& entry) { instance = entry.instance; });
  return instance;
}

// The new id holds the context in its own right: it works even after the application id used for
// the open is closed, and needs its own CloseApp.
KRRefId Engine::OpenOwningApp(KRRefId tav) {
  std::shared_ptr<Context> context;
  tavs_.Visit<TavEntry>(tav, [&context](const TavEntry& entry) { context = entry.context; });
  return context ? Register(AppEntry{SpreadShare<Context>(context)}) : 0;
}

bool Engine::CloseTav(KRRefId tav) {
  TavEntry closed;  // the instance and its handles go outside the lock
  return tavs_.Take(tav, &closed);
}

int32_t Engine::OpenProject(KRRefId app, const std::string& path, KRRefId* out, char* error) {
  struct stat info {};
  // The file is looked at, not opened. stat follows symbolic links, so a link to a regular file
  // passes while a directory is refused.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    WriteError(error, "%s: no such project file", path.c_str());
    return KR_ERR_FILE_NOT_FOUND;
  }
  if (!refs_.Has<AppEntry>(app)) return KR_ERR_ARGUMENT;
  *out = Register(ProjectEntry{path});
  return KR_OK;
}

// The item keeps only its name and no tie to the project, so its id stays live after the project
// is closed.
int32_t Engine::OpenProjectItem(KRRefId project, const std::string& name, KRRefId* out) {
  if (!refs_.Has<ProjectEntry>(project) || name.empty()) return KR_ERR_ARGUMENT;
  *out = Register(ItemEntry{name});
  return KR_OK;
}

bool Engine::CloseProject(KRRefId project) {
  ProjectEntry closed;
  return refs_.Take(project, &closed);
}

bool Engine::CloseProjectItem(KRRefId item) {
  ItemEntry closed;
  return refs_.Take(item, &closed);
}

bool Engine::ProjectText(KRRefId id, std::string* out) const {
  return refs_.Visit<ProjectEntry>(id, [out](const ProjectEntry& entry) { *out = entry.path; }) ||
         refs_.Visit<ItemEntry>(id, [out](const ItemEntry& entry) { *out = entry.name; });
}

// Replaces whatever plan was in force. Negative numbers count as 0, and a count of 0 disarms the
// injection.
void Engine::InjectOpenFailure(int32_t skip, int32_t count, int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failSkip_ = std::max(skip, 0);
  failCount_ = std::max(count, 0);
  failCode_ = code;
  failureArmed_.store(failCount_ > 0, std::memory_order_release);
}

void Engine::FillStats(KREngineStatsForTest* out) {
  {
    // Copying last_ overwrites the whole struct, so it has to come before the other fields are
    // filled in.
    std::lock_guard<std::mutex> lock(mutex_);
    *out = last_;
    out->liveStarts = static_cast<int32_t>(liveTokens_.size());
    out->liveContexts = std::count_if(contexts_.begin(), contexts_.end(),
                                      [](const auto& item) { return !item.second.expired(); });
  }
  // These are read one after another without mutex_, so under load the figures need not belong to
  // a single moment.
  out->liveAppIds = refs_.Count<AppEntry>();
  out->liveTavRefs = tavs_.Count<TavEntry>();
  out->liveProjects = refs_.Count<ProjectEntry>();
  out->liveProjectItems = refs_.Count<ItemEntry>();
  out->tableVersion = config_.tableVersion;
  out->starts = stats_.starts.Sum();
  out->secondStarts = stats_.secondStarts.Sum();
  out->stops = stats_.stops.Sum();
  out->badTokens = stats_.badTokens.Sum();
  out->liveHandles = handles_.Live(HandleKind::kBlock);
  out->livePaths = handles_.Live(HandleKind::kPath);
  out->badFrees = handles_.BadDisposals();
  out->tavFileLoads = stats_.tavFileLoads.Sum();
  out->opens = stats_.opens.Sum();
  out->opensWithPassword = stats_.opensWithPassword.Sum();
  out->runsStarted = stats_.runsStarted.Sum();
  out->runsInProgress = stats_.RunsInProgress();
  out->runsAborted = stats_.runsAborted.Sum();
  out->abortRequests = stats_.abortRequests.Sum();
}

}  // namespace krengine
