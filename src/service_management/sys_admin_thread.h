// The single administration thread: takes queued commands one by one and
// carries them out on the services, and, when housekeeping is on, deploys
// the packages that arrived in the install folder after every wait. Owned by
// the SysAdminManager, which starts it and (through the destructor) joins it.
#pragma once

#include <cstdint>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/thread.h"
#include "hj/brx/status_chain.h"

namespace tarvel {

class ServiceAdministration;
class SysAdminMsg;
class SysAdminQueue;

class SysAdminThread : public hj::brx::osdep::Thread {
 public:
  // Neither the queue nor the services are owned; both outlive the thread.
  SysAdminThread(SysAdminQueue* queue, ServiceAdministration& services,
                 hj::brx::StatusChain& status);
  ~SysAdminThread() override;  // waits without limit for the thread to end

  // Starting can fail; that gives -67023 and no thread.
  void startHandlingEvents(hj::brx::StatusChain& status);
  // The loop ends after the pass under way; the queue takes no more commands.
  void stopHandlingEvents();

  // One wait for a message and, when one came, its command; whether one came.
  bool ProcessMessage(uint32_t timeoutMs, hj::brx::StatusChain& status);
  void MessageSwitch(const SysAdminMsg& message);
  // Deploys each package of the install folder on a status of its own.
  void Housekeeping();

 protected:
  uint32_t proc() override;

 private:
  bool StopRequested();

  SysAdminQueue* queue_;
  ServiceAdministration& services_;
  hj::brx::osdep::CriticalSection lock_;  // guards stop_
  bool stop_ = false;
};

}  // namespace tarvel
