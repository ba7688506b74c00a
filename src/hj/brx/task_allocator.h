// The task allocator: the one process-wide heap whose blocks may be freed by
// any module (strings, status descriptions, reference-counted objects handed to
// other libraries). Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hj::brx {

// Failures throw std::bad_alloc whose what() is "bad allocation"; a failed
// reallocation leaves the old block valid.
void* CoTaskAlloc(size_t bytes);
void* CoTaskRealloc(void* block, size_t bytes);
void* CoTaskReallocNoThrow(void* block, size_t bytes) noexcept;  // null on failure
void CoTaskFree(void* block) noexcept;                           // null is fine

// Of the next allocations (CoTaskAlloc, CoTaskRealloc or CoTaskReallocNoThrow,
// whichever come), the first `succeeding` succeed and the `failing` after them fail.
void FailTaskAllocationsForTest(uint32_t succeeding, uint32_t failing);

// Base of objects that are created here and may be deleted by another module.
struct DLLAlloced {
  static void* operator new(size_t bytes) { return CoTaskAlloc(bytes); }
  static void operator delete(void* block) noexcept { CoTaskFree(block); }
};

}  // namespace hj::brx
