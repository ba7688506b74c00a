#include "id_table.h"

namespace krengine {

uint64_t IdAllocator::NewSerial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void IdAllocator::StartAtForTest(KRRefId block) {
  lastBlock_ = block * kBlock;
  serial_ = NewSerial();
}

KRRefId IdAllocator::Next() {
  struct Cached {
    uint64_t owner = 0;  // the serial of the allocator the block came from
    KRRefId next = 0;
    KRRefId end = 0;
  };
  thread_local Cached block;
  const uint64_t serial = serial_.load(std::memory_order_relaxed);
  if (block.owner != serial || block.next == block.end) {
    block.owner = serial;
    block.next = lastBlock_.fetch_add(kBlock, std::memory_order_relaxed);
    block.end = block.next + kBlock;  // 0 again for the block that ends the range
  }
  const KRRefId id = block.next++;
  return id != 0 ? id : Next();
}

}  // namespace krengine
