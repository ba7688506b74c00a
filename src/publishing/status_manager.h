// Publishes the runtime's status as server points of the library "hjmorvpce"
// from the maker's shared folder: the admin server's port, the status format
// version and, through one entry per loaded service, services and Tavs. One
// per process. Events come from any thread and never fail their caller; the
// library calls the receiver operations on its own threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "execution/tav_calls/tav_call_hooks.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/status_chain.h"
#include "publishing/point_writer.h"
#include "publishing/receiver_gate.h"
#include "publishing/server_point_access.h"
#include "publishing/service_snapshot.h"
#include "publishing/status_manager_data.h"
#include "service_management/service_status_events.h"

namespace tarvel {

class StatusManager final : public hj::morvctrlenv::ISarnServerPointReceiver,
                            public ServiceStatusEvents,
                            public TavCallEvents {
 public:
  // Loads the library and takes its factory; a failure is reported in status
  // and leaves a manager that publishes nothing.
  explicit StatusManager(hj::brx::StatusChain& status);
  ~StatusManager() override;
  StatusManager(const StatusManager&) = delete;
  StatusManager& operator=(const StatusManager&) = delete;

  void RequestDataChange() override;
  void StartPublishingValues() override;
  void StopPublishingValues() override;

  // Every event but SetServerPort does nothing while the handler is not running.
  void EventWebServiceHandlerStart() override;
  void EventWebServiceHandlerStop() override;
  // Keeps the first port text that is not empty and publishes it.
  void SetServerPort(const char* port);
  // Builds the service's entry from a snapshot taken under its map lock.
  void EventServiceLoaded(WebService& service) override;
  // The same from a snapshot already taken.
  void EventServiceLoaded(const status::ServiceSnapshot& service);
  void EventServiceResumed(uint32_t serviceHandle) override;
  void EventServicePaused(uint32_t serviceHandle) override;
  void EventServiceStopped(uint32_t serviceHandle) override;
  void EventServiceUnloaded(uint32_t serviceHandle) override;
  void EventServiceResetStatistics(uint32_t serviceHandle) override;
  void EventTavInstanceBegin(uint32_t serviceHandle, const hj::brx::WString& tavName) override;
  void EventTavInstanceEnd(uint32_t serviceHandle, const hj::brx::WString& tavName,
                           hj::brx::AbsTime duration) override;

  bool IsHandlerRunning() const { return handlerRunning_.load(); }
  // Returns once the points that events left to the writer thread are written.
  void WaitForWritesForTest() { writer_.WaitUntilIdleForTest(); }

 private:
  using EntryOperation = void (status::ServiceEntry::*)(hj::brx::StatusChain&);
  status::PointRef createStringVariable(const wchar_t* name, uint32_t flagA, uint8_t flagB,
                                        hj::brx::StatusChain& status);
  void notifyDataChange(status::PointRef point, const hj::brx::WString& text,
                        hj::brx::StatusChain& status);
  void loadLibrary(hj::brx::StatusChain& status);
  // Pause, resume and reset: the entry's operation, or a detail line.
  void forwardToEntry(uint32_t serviceHandle, EntryOperation operation, const char* function,
                      const char* found, const char* missing);

  status::PointWriter writer_;  // outlives the entries, which post to it
  std::unique_ptr<status::StatusManagerData> data_;
  std::unique_ptr<hj::brx::osdep::SharedLibrary> library_;
  status::FactoryRef factory_;
  std::atomic<bool> handlerRunning_{false};
  hj::brx::osdep::CriticalSection lock_;  // guards the port and the two points
  hj::brx::WString serverPort_;
  const hj::brx::WString version_;
  status::PointRef adminServer_;
  status::PointRef tarvelVersion_;
  status::ReceiverGate gate_;
};

}  // namespace tarvel
