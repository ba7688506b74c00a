// The status points of one Tav: its kind, whether a call runs, how many calls
// began and, for web methods, the last, shortest and longest call. Calls count
// on their processor's slot, so concurrent calls share no lock; the publisher
// folds the slots when it writes, without a lock, as do the library's
// callbacks. Owned by its service entry.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "hj/brx/abs_time.h"
#include "hj/brx/osdep/processor_slot.h"
#include "hj/brx/spread_count.h"
#include "hj/brx/status_chain.h"
#include "publishing/point_publisher.h"
#include "publishing/receiver_gate.h"
#include "publishing/server_point_access.h"
#include "publishing/service_snapshot.h"

namespace tarvel::status {

class TavEntry final : public hj::morvctrlenv::ISarnServerPointReceiver {
 public:
  TavEntry(const TavSnapshot& tav, const hj::brx::WString& serviceFolder,
           const hj::brx::WString& serviceName, hj::morvctrlenv::ISarnServerPointFactory* factory,
           PointWriter& writer, hj::brx::StatusChain& status);
  ~TavEntry() override;

  void RequestDataChange() override;
  void StartPublishingValues() override;
  void StopPublishingValues() override;

  void publishSelf(hj::brx::StatusChain& status);
  // A call begins: IsExecuting, then InvokeCount, each written.
  void startInvocation(hj::brx::StatusChain& status);
  void incrementInvokeCount(hj::brx::StatusChain& status);
  // A call ends: IsExecuting written; for web methods the durations.
  void endInvocation(hj::brx::StatusChain& status);
  void postInvokeDuration(const hj::brx::AbsTime& duration, hj::brx::StatusChain& status);
  void resetStatistics(hj::brx::StatusChain& status);

  const hj::brx::WString& Name() const { return name_; }

 private:
  // The calls that ended on one processor slot since the load or the last
  // reset; the slot with the latest end holds the last duration.
  struct alignas(hj::brx::osdep::kCacheLine) DurationSlot {
    std::mutex lock;
    uint64_t completed = 0;
    uint32_t last = 0, minimum = 0, maximum = 0;
    int64_t endedAt = 0;  // steady clock, nanoseconds
  };
  struct Durations {
    uint32_t last = 0, minimum = 0, maximum = 0;
  };
  // The points as bits of the publisher, in writing order.
  enum Point : uint32_t {
    kType = 1,
    kIsExecuting = 2,
    kInvokeCount = 4,
    kIsCached = 8,
    kLast = 16,
    kMinimum = 32,
    kMaximum = 64,
    kAll = 127,
  };
  PointRef createVariable(const hj::brx::WString& folder, const wchar_t* name, uint16_t kind,
                          hj::brx::StatusChain& status);
  void publish(uint32_t points, hj::brx::StatusChain& status);
  void writePoints(uint32_t points, hj::brx::StatusChain& status);
  bool IsWebMethod() const { return kind_ == belmix::MethodKind::WebMethod; }
  Durations FoldDurations();
  // Never below 0: a sum read while calls count may trail the one taken at a reset.
  uint32_t InvokeCount() const {
    const int64_t count = begun_.Sum() - begunAtReset_.load();
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
  }

  const hj::brx::WString folder_;
  const hj::brx::WString serviceName_;
  const hj::brx::WString name_;
  const belmix::MethodKind kind_;
  const VarData type_;
  const bool isCached_;
  hj::brx::WString timeStatsFolder_;
  hj::brx::SpreadCount running_;  // calls begun and not yet ended
  hj::brx::SpreadCount begun_;    // calls begun since the load
  std::atomic<int64_t> begunAtReset_{0};
  std::array<DurationSlot, hj::brx::osdep::kProcessorSlots> durations_;
  FactoryRef factory_;
  PointRef typePoint_, isCachedPoint_, isExecutingPoint_, invokeCountPoint_;
  PointRef lastPoint_, minimumPoint_, maximumPoint_;
  PointPublisher publisher_;
  ReceiverGate gate_;
};

}  // namespace tarvel::status
