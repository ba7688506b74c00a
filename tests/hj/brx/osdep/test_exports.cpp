// A small shared library for the export-lookup tests: interface exports that
// succeed, leave the caller's preset code, or warn, and counters that show
// every object it handed out was released. Built as any loaded library is,
// from the interface-export rule alone.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "hj_interface/interface_export.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> liveObjects{0};
std::atomic<uint32_t> lastVersion{0};

class Counted final : public hj::brx::IRefCounted {
 public:
  Counted() { ++liveObjects; }
  ~Counted() { --liveObjects; }
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    const uint32_t remaining = --count_;
    if (remaining == 0) delete this;
    return remaining;
  }

 private:
  std::atomic<uint32_t> count_{1};  // the caller's reference
};

hj::brx::IRefCounted* HandOut(uint32_t version) {
  lastVersion = version;
  return new Counted;
}

}  // namespace

TEST_EXPORT hj::brx::IRefCounted* GetInterface(uint32_t version, hj::brx::StatusChain* status) {
  hj::brx::SetInterfaceStatus(status, 0);
  return HandOut(version);
}

TEST_EXPORT hj::brx::IRefCounted* GetInterfaceLeavingPreset(uint32_t version,
                                                            hj::brx::StatusChain*) {
  return HandOut(version);
}

TEST_EXPORT hj::brx::IRefCounted* GetInterfaceWarning(uint32_t version,
                                                      hj::brx::StatusChain* status) {
  hj::brx::SetInterfaceStatus(status, 1);
  return HandOut(version);
}

static_assert(std::is_same_v<decltype(&GetInterface), hj::brx::GetInterfaceExport>);

TEST_EXPORT int LiveObjectsForTest() { return liveObjects; }
TEST_EXPORT uint32_t LastVersionForTest() { return lastVersion; }
