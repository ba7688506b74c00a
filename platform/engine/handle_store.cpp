#include "handle_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace krengine {
namespace {

constexpr int64_t kMaxBlockSize = int64_t{1} << 30;
// Every block has room for a count word, so a block resized to 0 reads as empty.
constexpr int64_t kMinAllocation = 8;

int64_t Allocation(int64_t size) { return std::max(size, kMinAllocation); }

}  // namespace

HandleStore::~HandleStore() {
  for (auto& [handle, entry] : handles_) {
    std::free(*handle);
    delete handle;
  }
}

int32_t HandleStore::Resize(KRHandle* handle, HandleKind kind, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ResizeLocked(handle, kind, size);
}

int32_t HandleStore::ResizeLocked(KRHandle* handle, HandleKind kind, int64_t size) {
  if (!handle || size < 0) return KR_ERR_ARGUMENT;
  if (size > kMaxBlockSize) return KR_ERR_NO_MEMORY;
  if (!*handle) {
    void* block = std::calloc(1, static_cast<size_t>(Allocation(size)));
    KRHandle master = new (std::nothrow) void*(block);
    if (!block || !master) {
      std::free(block);
      delete master;
      return KR_ERR_NO_MEMORY;
    }
    handles_.emplace(master, Entry{kind, size});
    blocks_.emplace(block, size);
    *handle = master;
    return KR_OK;
  }
  auto found = handles_.find(*handle);
  if (found == handles_.end() || found->second.kind != kind) return KR_ERR_ARGUMENT;
  Entry& entry = found->second;
  void* old = **handle;
  const int64_t oldAllocation = Allocation(entry.size);
  const int64_t newAllocation = Allocation(size);
  void* block = old;
  if (newAllocation != oldAllocation) {
    block = std::realloc(old, static_cast<size_t>(newAllocation));
    if (!block) return KR_ERR_NO_MEMORY;
  }
  const int64_t keep = std::min(entry.size, size);
  if (newAllocation > keep) {
    std::memset(static_cast<char*>(block) + keep, 0, static_cast<size_t>(newAllocation - keep));
  }
  blocks_.erase(old);
  blocks_.emplace(block, size);
  **handle = block;
  entry.size = size;
  return KR_OK;
}

int32_t HandleStore::SetText(KRHandle* handle, HandleKind kind, const char* bytes, int64_t count) {
  if (count < 0 || count > kMaxBlockSize - 4 || (count > 0 && !bytes)) return KR_ERR_ARGUMENT;
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t status = ResizeLocked(handle, kind, 4 + count);
  if (status != KR_OK) return status;
  auto* block = static_cast<KRStringBlock*>(**handle);
  block->count = static_cast<int32_t>(count);
  if (count > 0) std::memcpy(block + 1, bytes, static_cast<size_t>(count));
  return KR_OK;
}

std::string HandleStore::Text(KRHandle handle, HandleKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.kind != kind || found->second.size < 4) return {};
  const auto* block = static_cast<const KRStringBlock*>(*handle);
  const int64_t count = std::clamp<int64_t>(block->count, 0, found->second.size - 4);
  return std::string(KRStringBytes(block), static_cast<size_t>(count));
}

bool HandleStore::Dispose(KRHandle handle, HandleKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.kind != kind) {
    ++badDisposals_;
    return false;
  }
  blocks_.erase(*handle);
  std::free(*handle);
  delete handle;
  handles_.erase(found);
  return true;
}

bool HandleStore::IsLive(KRHandle handle, HandleKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(handle);
  return found != handles_.end() && found->second.kind == kind;
}

bool HandleStore::Block(KRHandle handle, HandleKind kind, void** block, int64_t* size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.kind != kind) return false;
  *block = *handle;
  *size = found->second.size;
  return true;
}

int64_t HandleStore::BlockSize(const void* block) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = blocks_.find(block);
  return found == blocks_.end() ? -1 : found->second;
}

int64_t HandleStore::Live(HandleKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::count_if(handles_.begin(), handles_.end(),
                       [kind](const auto& item) { return item.second.kind == kind; });
}

int64_t HandleStore::BadDisposals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return badDisposals_;
}

}  // namespace krengine
