/*
 * Keeps the registry that stands between callers and the engine's movable blocks. A handle is the
 * address of a small heap cell holding the block's current address, so a resize can move the block
 * while the handle stays the same. One set of shards maps handles to kind and size, a second maps
 * block addresses to sizes, and every change to a block updates both. Calls given a handle look it
 * up under its shard's lock before following it, so a stray pointer is refused without being read.
 */
#include "handle_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace krengine {
namespace {

// With this cap of 1,073,741,824 bytes, a text's length always fits the 32-bit count that SetText
// stores.
constexpr int64_t kMaxBlockSize = int64_t{1} << 30;
// Every block has room for a count word, so a block resized to 0 reads as empty.
constexpr int64_t kMinAllocation = 8;

// Sizes 0 and 5 both occupy 8 bytes, size 20 occupies 20. The registry records the requested size,
// not this one.
int64_t Allocation(int64_t size) { return std::max(size, kMinAllocation); }

}  // namespace

// Takes no locks, so no other thread may still use the store. Handles not yet disposed of become
// invalid; each block is freed first because it is reached through its handle.
HandleStore::~HandleStore() {
  for (HandleShard& shard : handleShards_) {
    for (auto& [handle, entry] : shard.handles) {
      std::free(*handle);
      delete handle;
    }
  }
}

// Fibonacci hashing: heap addresses share their low bits, so the high bits
// of the product pick the shard.
size_t HandleStore::ShardIndex(const void* address) {
  static_assert(kShards == 16, "the shift takes four bits");
  const auto bits = reinterpret_cast<uintptr_t>(address);
  // Shifting a 64-bit product by 60 leaves a number from 0 to 15. Address 16 lands in shard 14 and
  // address 32 in shard 12, though both have four zero low bits.
  return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 60);
}

HandleStore::HandleShard& HandleStore::ShardOf(KRHandle handle) const {
  return handleShards_[ShardIndex(handle)];
}

void HandleStore::EnterBlock(const void* block, int64_t size) {
  BlockShard& shard = blockShards_[ShardIndex(block)];
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.blocks[block] = size;
}

void HandleStore::ForgetBlock(const void* block) {
  BlockShard& shard = blockShards_[ShardIndex(block)];
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.blocks.erase(block);
}

// Create locks the shard itself and the mutex is not recursive, so the null case must branch off
// before the lock is taken.
int32_t HandleStore::Resize(KRHandle* handle, HandleKind kind, int64_t size) {
  if (!handle) return KR_ERR_ARGUMENT;
  if (!*handle) return Create(handle, kind, size);
  HandleShard& shard = ShardOf(*handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  return ResizeLocked(shard, handle, kind, size);
}

// The new handle is the caller's alone until it returns, so its block needs no lock.
int32_t HandleStore::Create(KRHandle* handle, HandleKind kind, int64_t size) {
  if (size < 0) return KR_ERR_ARGUMENT;
  // Too large a size is reported as lack of memory, a negative one as a bad argument; ResizeLocked
  // makes the same distinction.
  if (size > kMaxBlockSize) return KR_ERR_NO_MEMORY;
  void* block = std::calloc(1, static_cast<size_t>(Allocation(size)));
  KRHandle master = new (std::nothrow) void*(block);
  // Either allocation may have failed alone. Freeing or deleting a null pointer does nothing, so
  // one branch cleans up both cases, and *handle is not written.
  if (!block || !master) {
    std::free(block);
    delete master;
    return KR_ERR_NO_MEMORY;
  }
  HandleShard& shard = ShardOf(master);
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.handles.emplace(master, Entry{kind, size});
  EnterBlock(block, size);
  *handle = master;
  return KR_OK;
}

int32_t HandleStore::ResizeLocked(HandleShard& shard, KRHandle* handle, HandleKind kind,
                                  int64_t size) {
  if (size < 0) return KR_ERR_ARGUMENT;
  if (size > kMaxBlockSize) return KR_ERR_NO_MEMORY;
  // The lookup goes by the handle's address alone; the handle is followed only after it is found
  // with the right kind.
  auto found = shard.handles.find(*handle);
  if (found == shard.handles.end() || found->second.kind != kind) return KR_ERR_ARGUMENT;
  Entry& entry = found->second;
  void* old = **handle;
  const int64_t oldAllocation = Allocation(entry.size);
  const int64_t newAllocation = Allocation(size);
  void* block = old;
  // Going from 0 to 6 bytes stays within the same 8, so the block does not move. If realloc fails,
  // the old block and its records are still intact.
  if (newAllocation != oldAllocation) {
    block = std::realloc(old, static_cast<size_t>(newAllocation));
    if (!block) return KR_ERR_NO_MEMORY;
  }
  // Clears everything past the kept bytes, up to the allocation. Growing from 5 to 12 zeroes bytes
  // 5 to 11; shrinking from 20 to 3 zeroes bytes 3 to 7, so later growth within the 8 finds no old
  // data.
  const int64_t keep = std::min(entry.size, size);
  if (newAllocation > keep) {
    std::memset(static_cast<char*>(block) + keep, 0, static_cast<size_t>(newAllocation - keep));
  }
  ForgetBlock(old);
  EnterBlock(block, size);
  **handle = block;
  entry.size = size;
  return KR_OK;
}

// The layout is a 4-byte count followed by the bytes, without a terminator: "abc" gives size 7 and
// count 3. The limit on count leaves room for those 4 bytes under the size cap.
int32_t HandleStore::SetText(KRHandle* handle, HandleKind kind, const char* bytes, int64_t count) {
  if (!handle || count < 0 || count > kMaxBlockSize - 4 || (count > 0 && !bytes)) {
    return KR_ERR_ARGUMENT;
  }
  // Declared outside the branch so that, for an existing handle, the lock lasts until the bytes
  // are copied; a concurrent Text then sees the old or the new text, never a mixture.
  std::unique_lock<std::mutex> lock;
  int32_t status;
  if (*handle) {
    HandleShard& shard = ShardOf(*handle);
    lock = std::unique_lock<std::mutex>(shard.mutex);
    status = ResizeLocked(shard, handle, kind, 4 + count);
  } else {
    status = Create(handle, kind, 4 + count);
  }
  if (status != KR_OK) return status;
  auto* block = static_cast<KRStringBlock*>(**handle);
  block->count = static_cast<int32_t>(count);
  if (count > 0) std::memcpy(block + 1, bytes, static_cast<size_t>(count));
  return KR_OK;
}

std::string HandleStore::Text(KRHandle handle, HandleKind kind) const {
  const HandleShard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.handles.find(handle);
  // Below 4 bytes there is no complete count to read, so the text is empty.
  if (found == shard.handles.end() || found->second.kind != kind || found->second.size < 4) {
    return {};
  }
  const auto* block = static_cast<const KRStringBlock*>(*handle);
  // In a block of size 7, a count of 100 becomes 3 and a negative one becomes 0.
  const int64_t count = std::clamp<int64_t>(block->count, 0, found->second.size - 4);
  return std::string(KRStringBytes(block), static_cast<size_t>(count));
}

bool HandleStore::Dispose(KRHandle handle, HandleKind kind) {
  HandleShard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.handles.find(handle);
  if (found == shard.handles.end() || found->second.kind != kind) {
    badDisposals_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The address must be forgotten before it is freed, because the allocator may at once give it to
  // another thread that enters it anew.
  ForgetBlock(*handle);
  std::free(*handle);
  delete handle;
  shard.handles.erase(found);
  return true;
}

// The answer holds only for the moment of the call: the lock is gone on return, and another thread
// may dispose of the handle.
bool HandleStore::IsLive(KRHandle handle, HandleKind kind) const {
  const HandleShard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.handles.find(handle);
  return found != shard.handles.end() && found->second.kind == kind;
}

// The address is good only until the next Resize, SetText or Dispose of this handle, since the
// lock is released on return. On false neither result is written.
bool HandleStore::Block(KRHandle handle, HandleKind kind, void** block, int64_t* size) const {
  const HandleShard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.handles.find(handle);
  if (found == shard.handles.end() || found->second.kind != kind) return false;
  *block = *handle;
  *size = found->second.size;
  return true;
}

// Only the exact start of a block matches, not an address inside it. A live block of size 0 gives
// 0, which is why absence needs -1.
int64_t HandleStore::BlockSize(const void* block) const {
  const BlockShard& shard = blockShards_[ShardIndex(block)];
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.blocks.find(block);
  return found == shard.blocks.end() ? -1 : found->second;
}

// Shards are locked one after another, so the sum is exact only while no other thread creates or
// disposes of handles.
int64_t HandleStore::Live(HandleKind kind) const {
  int64_t live = 0;
  for (const HandleShard& shard : handleShards_) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    live += std::count_if(shard.handles.begin(), shard.handles.end(),
                          [kind](const auto& item) { return item.second.kind == kind; });
  }
  return live;
}

int64_t HandleStore::BadDisposals() const { return badDisposals_.load(std::memory_order_relaxed); }

}  // namespace krengine
