/*
 * Serves blocks from the C heap behind a test hook that can refuse a request as if memory had run
 * out. Each allocating call consults the hook once, and freeing bypasses it. The throwing
 * reallocation wraps the non-throwing one and turns null into BadAllocation.
 */
#include "hj/brx/task_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace hj::brx {

namespace {

class BadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

std::atomic<uint32_t> succeedingAllocations{0};
std::atomic<uint32_t> failingAllocations{0};

// Takes one from counter unless it is 0; true when it did.
bool TakeOne(std::atomic<uint32_t>& counter) noexcept {
  uint32_t value = counter.load();
  while (value != 0) {
    // A failed exchange reloads value, so the loop tests for 0 again.
    if (counter.compare_exchange_weak(value, value - 1)) return true;
  }
  return false;
}

// True when a failure injected for a test is due now.
bool InjectedFailure() noexcept {
  if (failingAllocations.load() == 0 || TakeOne(succeedingAllocations)) return false;
  return TakeOne(failingAllocations);
}

}  // namespace

void* CoTaskAlloc(size_t bytes) {
  // malloc(0) may return null, which would look like a failure.
  void* block = InjectedFailure() ? nullptr : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw BadAllocation();
  return block;
}

void* CoTaskRealloc(void* block, size_t bytes) {
  void* resized = CoTaskReallocNoThrow(block, bytes);
  if (resized == nullptr) throw BadAllocation();
  return resized;
}

void* CoTaskReallocNoThrow(void* block, size_t bytes) noexcept {
  return InjectedFailure() ? nullptr : std::realloc(block, bytes == 0 ? 1 : bytes);
}

void CoTaskFree(void* block) noexcept { std::free(block); }

void FailTaskAllocationsForTest(uint32_t succeeding, uint32_t failing) {
  // Stored before the failing count, which arms the hook, so a concurrent call cannot fail too
  // early.
  succeedingAllocations.store(succeeding);
  failingAllocations.store(failing);
}

}  // namespace hj::brx
