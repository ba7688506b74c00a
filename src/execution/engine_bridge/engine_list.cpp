/*
 * Shares loaded engines between users by counting uses on list entries keyed by kind and version.
 * AcquireEngine looks for an entry under the lock, loads a new engine without it on a miss, then
 * takes the lock again to insert the result or drop it in favour of one that appeared meanwhile.
 * The KRCIntFunctions pointer handed out is also the handle by which ReleaseEngine finds the entry
 * again. Each successful acquire needs one release, and the last release removes the entry.
 */
#include "execution/engine_bridge/engine_list.h"

#include <cstring>
#include <list>
#include <memory>
#include <new>

#include "execution/engine_bridge/engine_loader.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "hj/brx/osdep/scoped_lock.h"

namespace tarvel {

using hj::brx::NString;
using hj::brx::osdep::CriticalSection;
using hj::brx::osdep::ScopedLock;
using hj::brx::osdep::SharedLibrary;

namespace {

constexpr int32_t kKindHost = 2;

struct Entry {
  // Members are destroyed in reverse order, so functions goes before the loader whose table it was
  // built from.
  std::unique_ptr<EngineLoader> loader;
  std::unique_ptr<KRCIntFunctions> functions;  // identifies the entry to its users
  int32_t uses = 0;
};

using Entries = std::list<std::unique_ptr<Entry>>;

// Never destroyed: see EngineList::Clear.
Entries& List() {
  static Entries* entries = new Entries;
  return *entries;
}

CriticalSection& ListLock() {
  // Allocated once and never freed, like the list, so that code running during static destruction
  // can still lock it.
  static CriticalSection* lock = new CriticalSection;
  return *lock;
}

Entries::iterator Find(int32_t kind, const char* version) {
  Entries& entries = List();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const EngineLoader& loader = *(*it)->loader;
    // A host entry matches on kind alone; the others need the exact version text, so "8.6" and
    // "8.6.1" are separate entries.
    if (loader.Kind() == kind &&
        (kind == kKindHost || std::strcmp(loader.Version(), version) == 0)) {
      return it;
    }
  }
  return entries.end();
}

Entries::iterator FindByFunctions(const KRCIntFunctions* engine) {
  Entries& entries = List();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if ((*it)->functions.get() == engine) return it;
  }
  return entries.end();
}

// Counts a use of the entry and hands out what its user needs.
KRCIntFunctions* Use(Entry& entry, const SharedLibrary** module) {
  // The caller must hold the list lock, because uses is a plain integer. The module pointer refers
  // into the entry's loader and dies with the entry.
  ++entry.uses;
  if (module) *module = &entry.loader->Module();
  return entry.functions.get();
}

// Loads and starts a new engine; null on any failure, memory included.
std::unique_ptr<Entry> CreateEntry(const char* version, int32_t kind, const char* engineFolder) {
  try {
    auto entry = std::make_unique<Entry>();
    entry->loader = std::make_unique<EngineLoader>(version, kind);
    if (!entry->loader->Init(engineFolder)) return nullptr;
    entry->functions = std::make_unique<KRCIntFunctions>(entry->loader->Table());
    return entry;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KRCIntFunctions* Add(const char* version, int32_t kind, const char* engineFolder,
                     const SharedLibrary** module) {
  std::unique_ptr<Entry> entry = CreateEntry(version, kind, engineFolder);
  if (!entry) return nullptr;
  std::unique_ptr<Entry> loser;  // unloaded after the lock is released
  ScopedLock lock(ListLock());
  // The lock was free while the engine loaded, so the earlier miss no longer counts. Without this
  // second look the list could hold two entries for one key.
  const auto existing = Find(kind, version);
  if (existing != List().end()) {
    // Another thread loaded the same engine meanwhile; its entry is used.
    loser = std::move(entry);
    return Use(**existing, module);
  }
  List().push_back(std::move(entry));
  return Use(*List().back(), module);
}

KRCIntFunctions* AcquireKeyed(const char* version, int32_t kind, const char* engineFolder,
                              const SharedLibrary** module) {
  {
    ScopedLock lock(ListLock());
    const auto found = Find(kind, version);
    if (found != List().end()) return Use(**found, module);
  }
  return Add(version, kind, engineFolder, module);
}

// The version up to its second '.', when there is one and it makes a key.
bool MajorMinor(const char* version, char (&out)[EngineLoader::kVersionSize]) {
  const char* firstDot = std::strchr(version, '.');
  const char* secondDot = firstDot ? std::strchr(firstDot + 1, '.') : nullptr;
  if (secondDot == nullptr) return false;
  // For "8.6.1" the second dot is at offset 3, so three characters are copied and the key is
  // "8.6". A version such as "8.6" has no second dot and yields no key.
  const size_t length = static_cast<size_t>(secondDot - version);
  if (length >= EngineLoader::kVersionSize) return false;
  std::memcpy(out, version, length);
  out[length] = '\0';
  return true;
}

}  // namespace

KRCIntFunctions* AcquireEngine(const char* version, int32_t kind, const char* engineFolder,
                               const SharedLibrary** module) {
  if (module) *module = nullptr;
  const bool hasVersion = version != nullptr && *version != '\0';
  if (kind == kKindHost) return AcquireKeyed("", kind, engineFolder, module);
  if (!hasVersion) return nullptr;
  // A text too long to be a key skips the whole-version attempt: "12.0.1.12345" has 12 characters
  // and is tried only as "12.0". A shorter text whose engine cannot be loaded also falls through
  // to the shortened form.
  if (std::strlen(version) < EngineLoader::kVersionSize) {
    if (KRCIntFunctions* engine = AcquireKeyed(version, kind, engineFolder, module)) return engine;
  }
  char majorMinor[EngineLoader::kVersionSize];
  if (!MajorMinor(version, majorMinor)) return nullptr;
  // The entry is keyed by the shortened text, so VersionOf then reports "8.6" even when "8.6.1"
  // was asked for.
  return AcquireKeyed(majorMinor, kind, engineFolder, module);
}

void ReleaseEngine(KRCIntFunctions* engine) {
  if (engine == nullptr) return;
  ScopedLock lock(ListLock());
  const auto found = FindByFunctions(engine);
  // The order of the tests matters: an engine that is not in the list returns before the count is
  // touched.
  if (found == List().end() || --(*found)->uses > 0) return;
  // Taken out of the list node first, so that the entry survives the erase and can still be
  // stopped. It is declared after the lock and therefore destroyed while the lock is still held.
  std::unique_ptr<Entry> gone = std::move(*found);
  List().erase(found);
  gone->loader->Unload();  // stopped before its wrapper goes
}

NString EngineList::LoadedVersions() {
  ScopedLock lock(ListLock());
  NString versions;
  for (const auto& entry : List()) {
    // Host entries keep no version text and would add only an empty item to the joined string.
    if (entry->loader->Kind() == kKindHost) continue;
    if (!versions.IsEmpty()) versions += ", ";
    versions += entry->loader->Version();
  }
  return versions;
}

NString EngineList::VersionOf(const KRCIntFunctions* engine) {
  ScopedLock lock(ListLock());
  const auto found = FindByFunctions(engine);
  return found == List().end() ? NString() : NString((*found)->loader->Version());
}

void EngineList::Clear() {
  ScopedLock lock(ListLock());
  // Use counts are not consulted here, so engine and module pointers handed out earlier are
  // invalid afterwards.
  for (const std::unique_ptr<Entry>& entry : List()) entry->loader->Unload();
  List().clear();
}

int32_t EngineList::UsesForTest(const KRCIntFunctions* engine) {
  ScopedLock lock(ListLock());
  const auto found = FindByFunctions(engine);
  return found == List().end() ? 0 : (*found)->uses;
}

uint32_t EngineList::SizeForTest() {
  ScopedLock lock(ListLock());
  return static_cast<uint32_t>(List().size());
}

}  // namespace tarvel
