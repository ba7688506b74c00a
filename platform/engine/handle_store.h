// Owns every movable block (string and array handles) and every engine path
// the engine hands out, so that the disposal of a pointer that is not a live
// handle is detected and counted instead of corrupting memory, and tests can
// see leaks. Thread-safe: the registry lies in shards by address, each
// under a mutex of its own, so that calls handling texts on many threads
// seldom meet; the contents of a block belong to whoever holds the handle.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/kr_engine_types.h"
#include "per_processor.h"

namespace krengine {

enum class HandleKind { kBlock, kPath };

class HandleStore {
 public:
  HandleStore() = default;
  HandleStore(const HandleStore&) = delete;
  HandleStore& operator=(const HandleStore&) = delete;
  ~HandleStore();

  // Resizes *handle's block to `size` bytes (created when *handle is null),
  // keeping its contents and zeroing growth. KR_ERR_ARGUMENT when *handle is
  // not a live handle of that kind or size is negative or too large.
  int32_t Resize(KRHandle* handle, HandleKind kind, int64_t size);
  // Gives *handle the string layout holding exactly these bytes.
  int32_t SetText(KRHandle* handle, HandleKind kind, const char* bytes, int64_t count);
  // The bytes of a string-layout handle; empty for null. The count is
  // clamped to the block, so a damaged count never reads past it.
  std::string Text(KRHandle handle, HandleKind kind) const;
  // False (and counted) when `handle` is not a live handle of that kind.
  bool Dispose(KRHandle handle, HandleKind kind);
  bool IsLive(KRHandle handle, HandleKind kind) const;
  // The block and its size behind a live handle of that kind; false when
  // `handle` is none.
  bool Block(KRHandle handle, HandleKind kind, void** block, int64_t* size) const;
  // Size of a live block given by its address; -1 when it is none.
  int64_t BlockSize(const void* block) const;

  int64_t Live(HandleKind kind) const;
  int64_t BadDisposals() const;

 private:
  struct Entry {
    HandleKind kind;
    int64_t size;
  };
  static constexpr size_t kShards = 16;
  // Handles by master pointer; the lock of a handle's shard is taken before
  // that of its block's, never the other way round.
  struct alignas(kCacheLine) HandleShard {
    mutable std::mutex mutex;
    std::unordered_map<KRHandle, Entry> handles;
  };
  struct alignas(kCacheLine) BlockShard {
    mutable std::mutex mutex;
    std::unordered_map<const void*, int64_t> blocks;  // block address -> size
  };

  static size_t ShardIndex(const void* address);
  HandleShard& ShardOf(KRHandle handle) const;
  void EnterBlock(const void* block, int64_t size);
  void ForgetBlock(const void* block);
  int32_t Create(KRHandle* handle, HandleKind kind, int64_t size);
  // For a handle that is not null, with the lock of its shard (shard) held.
  int32_t ResizeLocked(HandleShard& shard, KRHandle* handle, HandleKind kind, int64_t size);

  mutable std::array<HandleShard, kShards> handleShards_;
  mutable std::array<BlockShard, kShards> blockShards_;
  std::atomic<int64_t> badDisposals_{0};
};

inline KRPath AsPath(KRHandle handle) { return reinterpret_cast<KRPath>(handle); }
inline KRHandle FromPath(KRPath path) { return reinterpret_cast<KRHandle>(path); }

}  // namespace krengine
