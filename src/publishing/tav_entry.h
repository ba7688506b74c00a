// The status points of one Tav: its kind, whether a call runs, how many calls
// began and, for web methods, the last, shortest and longest call. Changed
// only by the status manager's events (serialised by its data lock); read by
// the library's callbacks, which copy the values under the entry's value lock
// and write without it. Owned by its service entry.
#pragma once

#include <cstdint>
#include <mutex>

#include "hj/brx/abs_time.h"
#include "hj/brx/status_chain.h"
#include "publishing/receiver_gate.h"
#include "publishing/server_point_access.h"
#include "publishing/service_snapshot.h"

namespace tarvel::status {

class TavEntry final : public hj::morvctrlenv::ISarnServerPointReceiver {
 public:
  TavEntry(const TavSnapshot& tav, const hj::brx::WString& serviceFolder, const hj::brx::WString& serviceName,
           hj::morvctrlenv::ISarnServerPointFactory* factory, hj::brx::StatusChain& status);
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
  struct Values {
    bool isExecuting = false;
    uint32_t invokeCount = 0;
    uint32_t last = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
  };
  PointRef createVariable(const hj::brx::WString& folder, const wchar_t* name, uint16_t kind,
                          hj::brx::StatusChain& status);
  bool IsWebMethod() const { return kind_ == belmix::MethodKind::WebMethod; }
  Values Copy();

  const hj::brx::WString folder_;
  const hj::brx::WString serviceName_;
  const hj::brx::WString name_;
  const belmix::MethodKind kind_;
  const VarData type_;
  const bool isCached_;
  hj::brx::WString timeStatsFolder_;
  Values values_;
  uint32_t running_ = 0;    // calls begun and not yet ended
  uint32_t completed_ = 0;  // calls ended since the load or the last reset
  FactoryRef factory_;
  PointRef typePoint_, isCachedPoint_, isExecutingPoint_, invokeCountPoint_;
  PointRef lastPoint_, minimumPoint_, maximumPoint_;
  std::mutex valueLock_;
  ReceiverGate gate_;
};

}  // namespace tarvel::status
