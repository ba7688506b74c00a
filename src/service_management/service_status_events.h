// Where a loaded service reports its life-cycle changes: the status
// publisher implements it, tests record it, and without one nothing is
// reported. Called on the thread that changes the state, with no lock of the
// registry or of the service held; implementations must outlive the registry.
#pragma once

#include <cstdint>

namespace tarvel {

class WebService;

class ServiceStatusEvents {
 public:
  virtual ~ServiceStatusEvents() = default;
  virtual void EventServiceLoaded(WebService& service) = 0;
  virtual void EventServiceResumed(uint32_t serviceHandle) = 0;
  virtual void EventServicePaused(uint32_t serviceHandle) = 0;
  virtual void EventServiceStopped(uint32_t serviceHandle) = 0;
  // The registry's own events: its start and end, a service deleted at
  // shutdown, a service's statistics reset. Nothing by default.
  virtual void EventWebServiceHandlerStart() {}
  virtual void EventWebServiceHandlerStop() {}
  virtual void EventServiceUnloaded(uint32_t /*serviceHandle*/) {}
  virtual void EventServiceResetStatistics(uint32_t /*serviceHandle*/) {}
};

}  // namespace tarvel
