// The status points of one loaded service (directory, type, engine version,
// load and install times, state, call count) and its Tav entries. Events may
// change it on several threads at once: calls count on their processor's slot,
// the state changes under the value lock, and values reach the library through
// the publisher. Inert without publishing statistics. Owned by the status
// manager's data; locks: data, map, then value lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "hj/brx/abs_time.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/spread_count.h"
#include "hj/brx/status_chain.h"
#include "publishing/point_publisher.h"
#include "publishing/receiver_gate.h"
#include "publishing/server_point_access.h"
#include "publishing/service_snapshot.h"
#include "publishing/tav_entry.h"

namespace hj::traceengine {
class FunctionTraceScope;
}  // namespace hj::traceengine

namespace tarvel::status {

class ServiceEntry final : public hj::morvctrlenv::ISarnServerPointReceiver {
 public:
  // A failure leaves the error in status; the caller then deletes the entry.
  ServiceEntry(const ServiceSnapshot& service, hj::morvctrlenv::ISarnServerPointFactory* factory,
               PointWriter& writer, hj::brx::StatusChain& status);
  ~ServiceEntry() override;

  void RequestDataChange() override;
  void StartPublishingValues() override;
  void StopPublishingValues() override;

  void publishSelf(hj::brx::StatusChain& status);
  void pause(hj::brx::StatusChain& status);
  void resume(hj::brx::StatusChain& status);
  void resetStatistics(hj::brx::StatusChain& status);
  void EventTavInstanceBegin(const hj::brx::WString& tavName, hj::brx::StatusChain& status);
  void EventTavInstanceEnd(const hj::brx::WString& tavName, const hj::brx::AbsTime& duration,
                           hj::brx::StatusChain& status);
  // Ignores case; null and -67034 when the service has no such Tav.
  TavEntry* findTavByName(const hj::brx::WString& tavName, hj::brx::StatusChain& status);

  uint32_t Handle() const { return handle_; }
  const hj::brx::WString& Name() const { return name_; }

 private:
  // Texts set by the constructor and read-only afterwards.
  struct Fixed {
    VarData directory, type, krVersion, loadTime, installTime;
  };
  // What events change, under the value lock.
  struct Values {
    VarData state;
    uint32_t loadCount = 1;
  };
  // The points as bits of the publisher, in writing order.
  enum Point : uint32_t {
    kDirectory = 1,
    kState = 2,
    kType = 4,
    kKrVersion = 8,
    kLoadTime = 16,
    kLoadCount = 32,
    kInstallTime = 64,
    kTotalInvokeCount = 128,
    kAll = 255,
  };
  void publish(uint32_t points, hj::brx::StatusChain& status);
  void writePoints(uint32_t points, hj::brx::StatusChain& status);
  void setLastLoadTimeToNow(hj::brx::StatusChain& status);
  void setInstallDate(const hj::brx::WString& directory, hj::brx::StatusChain& status);
  PointRef createStringVariable(const wchar_t* name, uint32_t flagA, hj::brx::StatusChain& status);
  PointRef createVariable(const hj::brx::WString& folder, const wchar_t* name, uint32_t flagA,
                          uint16_t kind, hj::brx::StatusChain& status);
  void createTavEntries(const ServiceSnapshot& service, PointWriter& writer,
                        hj::brx::StatusChain& status);
  void setState(const wchar_t* state, hj::brx::StatusChain& status);
  // The Tav an event names, with an error line under the event's scope when there is none.
  TavEntry* findEventTav(const hj::brx::WString& tavName,
                         const hj::traceengine::FunctionTraceScope& scope,
                         hj::brx::StatusChain& status);
  Values Copy();
  // Never below 0: a sum read while calls count may trail the one taken at a reset.
  uint32_t TotalInvokeCount() const {
    const int64_t count = begun_.Sum() - begunAtReset_.load();
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
  }

  const uint32_t handle_;
  const hj::brx::WString name_;
  hj::brx::WString folder_;
  const bool publishStatistics_;
  Fixed fixed_;
  Values values_;
  hj::brx::SpreadCount begun_;  // Tav calls begun since the load, on their processor's slot
  std::atomic<int64_t> begunAtReset_{0};
  FactoryRef factory_;
  PointRef directoryPoint_, statePoint_, typePoint_, krVersionPoint_;
  PointRef loadTimePoint_, loadCountPoint_, installTimePoint_, totalInvokeCountPoint_;
  // Ordered ignoring case; built by the constructor, so lookups need no lock.
  std::map<hj::brx::WString, std::unique_ptr<TavEntry>> tavEntries_;
  hj::brx::osdep::CriticalSection lock_;  // held by a reset and by the destructor
  std::mutex valueLock_;                  // guards values_
  PointPublisher publisher_;
  ReceiverGate gate_;
};

}  // namespace tarvel::status
