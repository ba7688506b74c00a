// Where Tav calls report outside the engine bridge: the service's count of
// active calls (kept by service management) and the begin and end events
// (for status publishing). Both sides are required.
// Implementations are called from request and auxiliary threads at once and
// must outlive the application server that holds them.
#pragma once

#include <cstdint>

#include "hj/brx/abs_time.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel {

// Counts a service's calls inside the engine, so that stopping the service
// can wait for them. Called under the lock of the manager's running calls
// that holds the call, so a hard stop sees every counted call.
class ActiveCallCounter {
 public:
  virtual ~ActiveCallCounter() = default;
  virtual void IncrementActiveThreadCnt(uint32_t serviceHandle, hj::brx::StatusChain& status) = 0;
  virtual void DecrementActiveThreadCnt(uint32_t serviceHandle, hj::brx::StatusChain& status) = 0;
};

// The begin and end of every Tav call, auxiliary Tavs included. Called with
// no lock of the engine bridge held.
class TavCallEvents {
 public:
  virtual ~TavCallEvents() = default;
  virtual void EventTavInstanceBegin(uint32_t serviceHandle, const hj::brx::WString& tavName) = 0;
  virtual void EventTavInstanceEnd(uint32_t serviceHandle, const hj::brx::WString& tavName,
                                   hj::brx::AbsTime duration) = 0;
};

// Both sides, as handed down from the application server to every call.
// Built only from both implementations, so a server cannot be made that
// forgets to count calls (stopping a service would not wait) or to report
// them (statistics would stay empty).
class TavCallHooks {
 public:
  TavCallHooks(ActiveCallCounter& counter, TavCallEvents& events)
      : counter_(&counter), events_(&events) {}

  void Increment(uint32_t serviceHandle, hj::brx::StatusChain& status) const {
    counter_->IncrementActiveThreadCnt(serviceHandle, status);
  }
  void Decrement(uint32_t serviceHandle, hj::brx::StatusChain& status) const {
    counter_->DecrementActiveThreadCnt(serviceHandle, status);
  }
  void Begin(uint32_t serviceHandle, const hj::brx::WString& tavName) const {
    events_->EventTavInstanceBegin(serviceHandle, tavName);
  }
  void End(uint32_t serviceHandle, const hj::brx::WString& tavName,
           const hj::brx::AbsTime& duration) const {
    events_->EventTavInstanceEnd(serviceHandle, tavName, duration);
  }

 private:
  ActiveCallCounter* counter_;
  TavCallEvents* events_;
};

}  // namespace tarvel
