// The unbounded first-in first-out queue of administration commands between
// the threads that ask for them and the administration thread. Owns the
// messages it holds; shut down once for good. Safe from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/event.h"
#include "hj/brx/status_chain.h"
#include "service_management/sys_admin_msg.h"

namespace tarvel {

class SysAdminQueue {
 public:
  // Making the ready event can fail; that leaves -67023 and no event.
  explicit SysAdminQueue(hj::brx::StatusChain& status);
  ~SysAdminQueue();  // the messages still waiting are deleted, never carried out
  SysAdminQueue(const SysAdminQueue&) = delete;
  SysAdminQueue& operator=(const SysAdminQueue&) = delete;

  // The front message, waiting up to timeoutMs; null on time-out and ever
  // after shutdown.
  std::unique_ptr<SysAdminMsg> get(uint32_t timeoutMs, hj::brx::StatusChain& status);
  // Appends the message; after shutdown it is deleted and -67015 set.
  void put(std::unique_ptr<SysAdminMsg> message, hj::brx::StatusChain& status);
  void shutdown();

 private:
  hj::brx::osdep::CriticalSection lock_;
  std::unique_ptr<hj::brx::osdep::Event> ready_;  // manual-reset: messages wait, or shut down
  std::deque<std::unique_ptr<SysAdminMsg>> messages_;
  bool shutDown_ = false;
};

}  // namespace tarvel
