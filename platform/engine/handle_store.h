// Owns every movable block (string and array handles) and every engine path
// the engine hands out, so that the disposal of a pointer that is not a live
// handle is detected and counted instead of corrupting memory, and tests can
// see leaks. Thread-safe: one mutex guards the registry; the contents of a
// block belong to whoever holds the handle.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/kr_engine_types.h"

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
  int32_t ResizeLocked(KRHandle* handle, HandleKind kind, int64_t size);

  mutable std::mutex mutex_;
  std::unordered_map<KRHandle, Entry> handles_;
  std::unordered_map<const void*, int64_t> blocks_;  // block address -> size
  int64_t badDisposals_ = 0;
};

inline KRPath AsPath(KRHandle handle) { return reinterpret_cast<KRPath>(handle); }
inline KRHandle FromPath(KRPath path) { return reinterpret_cast<KRHandle>(path); }

}  // namespace krengine
