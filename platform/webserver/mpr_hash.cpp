// Keyed tables of the module interface.
#include "webserver/mpr_hash.h"

// Maps string keys to entries owned elsewhere; these methods store and drop pointers but delete no
// entry. Each call locks for itself, so a returned pointer is not protected once the call ends,
// and the caller must keep the entry alive.
MprHashEntry::MprHashEntry(const char* key) : key_(key == nullptr ? "" : key) {}

MprHashTable::MprHashTable(int) {}

int MprHashTable::insert(MprHashEntry* entry) {
  if (entry == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace leaves an existing key alone, so a duplicate gets -1 and the first entry stays.
  return entries_.emplace(entry->getKey(), entry).second ? 0 : -1;
}

int MprHashTable::remove(MprHashEntry* entry) {
  if (entry == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(entry->getKey());
  // Another entry may hold the same key; comparing pointers keeps it from being removed in this
  // one's place.
  if (it == entries_.end() || it->second != entry) return -1;
  entries_.erase(it);
  return 0;
}

MprHashEntry* MprHashTable::lookup(const char* key) {
  if (key == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second;
}

bool MprHashTable::contains(const MprHashEntry* entry) {
  if (entry == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares the pointer before the entry is read: it may already be gone.
  for (const auto& item : entries_) {
    if (item.second == entry) return true;
  }
  return false;
}

MprHashEntry* MprHashTable::getFirst() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.empty() ? nullptr : entries_.begin()->second;
}

MprHashEntry* MprHashTable::getNext(MprHashEntry* last) {
  if (last == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Steps by key order rather than by position, so the walk continues even if last has been
  // removed from the table. last itself must still exist, as its key is read.
  auto it = entries_.upper_bound(last->getKey());
  return it == entries_.end() ? nullptr : it->second;
}

int MprHashTable::getNumItems() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(entries_.size());
}
