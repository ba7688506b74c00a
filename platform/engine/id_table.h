// Reference ids and what they stand for. IdAllocator hands each thread a
// block of ids of its own, so threads that open references do not contend
// for one counter. IdTable keeps live ids with their entries (one of Kinds)
// in kShards shards by block, each under a reader/writer Lock of its own
// (read_mostly_mutex.h): lookups read, inserting and taking an id write, and
// the ids one thread opens and closes stay in one shard. Thread-safe; no
// caller code runs under a shard's lock except the reader given to Visit.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <variant>

#include "engine/kr_engine_types.h"
#include "per_processor.h"

namespace krengine {

class IdAllocator {
 public:
  static constexpr KRRefId kBlock = 64;

  // The next id of this thread's block; never 0. After 2^32 ids the numbers
  // come round again: a caller skips those still live.
  KRRefId Next();
  // Blocks handed out from now on start at block * kBlock; every thread
  // leaves the block it has.
  void StartAtForTest(KRRefId block);

 private:
  static uint64_t NewSerial();

  // Names this allocator to the threads' cached blocks (an address could be
  // used again by another).
  std::atomic<uint64_t> serial_{NewSerial()};
  alignas(kCacheLine) std::atomic<KRRefId> lastBlock_{0};
};

template <size_t kShards, typename Lock, typename... Kinds>
class IdTable {
 public:
  // Enters the id with the entry; false (and entry left alone) when the id is live.
  template <typename Kind>
  bool Insert(KRRefId id, Kind&& entry) {
    Shard& shard = ShardOf(id);
    typename Lock::Writing lock(shard.lock);
    return shard.entries.try_emplace(id, std::forward<Kind>(entry)).second;
  }

  // Calls read(const Kind&) under the shard's shared lock when id is live
  // and of that kind; false otherwise.
  template <typename Kind, typename Read>
  bool Visit(KRRefId id, Read&& read) const {
    const Shard& shard = ShardOf(id);
    typename Lock::Reading lock(shard.lock);
    auto found = shard.entries.find(id);
    if (found == shard.entries.end()) return false;
    const Kind* kind = std::get_if<Kind>(&found->second);
    if (kind == nullptr) return false;
    read(*kind);
    return true;
  }

  template <typename Kind>
  bool Has(KRRefId id) const {
    return Visit<Kind>(id, [](const Kind&) {});
  }

  // Whether the id is live, whatever its kind.
  bool Contains(KRRefId id) const {
    const Shard& shard = ShardOf(id);
    typename Lock::Reading lock(shard.lock);
    return shard.entries.count(id) != 0;
  }

  // Moves the entry out and forgets the id when it is live and of that kind.
  template <typename Kind>
  bool Take(KRRefId id, Kind* out) {
    Shard& shard = ShardOf(id);
    typename Lock::Writing lock(shard.lock);
    auto found = shard.entries.find(id);
    if (found == shard.entries.end() || !std::holds_alternative<Kind>(found->second)) return false;
    *out = std::move(std::get<Kind>(found->second));
    shard.entries.erase(found);
    return true;
  }

  template <typename Kind>
  int64_t Count() const {
    int64_t count = 0;
    for (const Shard& shard : shards_) {
      typename Lock::Reading lock(shard.lock);
      for (const auto& item : shard.entries) count += std::holds_alternative<Kind>(item.second);
    }
    return count;
  }

 private:
  struct alignas(kCacheLine) Shard {
    Lock lock;
    std::unordered_map<KRRefId, std::variant<Kinds...>> entries;
  };

  static size_t IndexOf(KRRefId id) { return (id / IdAllocator::kBlock) % kShards; }
  Shard& ShardOf(KRRefId id) { return shards_[IndexOf(id)]; }
  const Shard& ShardOf(KRRefId id) const { return shards_[IndexOf(id)]; }

  std::array<Shard, kShards> shards_;
};

}  // namespace krengine
