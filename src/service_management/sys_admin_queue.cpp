/*
 * Passes messages in order from the callers of put to the caller of get, with an event to wait on
 * and a lock around the list and the shutdown flag. put sets the event, get resets it on taking
 * the last message, and shutdown sets it to wake a waiting get.
 */
#include "service_management/sys_admin_queue.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::StatusChain;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

}  // namespace

SysAdminQueue::SysAdminQueue(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminQueue, "SysAdminQueue::SysAdminQueue");
  if (status.IsError()) return;
  try {
    ready_ = std::make_unique<hj::brx::osdep::Event>(true, false);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
  } catch (...) {
    scope.Error("Cannot create the ready event");
    status.SetError(kStatusUnexpected);
  }
}

SysAdminQueue::~SysAdminQueue() = default;

std::unique_ptr<SysAdminMsg> SysAdminQueue::get(uint32_t timeoutMs, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagHousekeeping, "SysAdminQueue::get");
  std::unique_ptr<SysAdminMsg> message;
  if (status.IsError() || ready_ == nullptr) return message;
  try {
    // Waits without the lock, so put can get in meanwhile. A timeout returns null with the status
    // unchanged.
    if (!ready_->Wait(timeoutMs)) return message;
  } catch (...) {
    scope.Error("wait: Exception is not explicitly handled");
    status.SetError(kStatusUnexpected);
    return message;
  }
  ScopedLock lock(lock_);
  // Checked after the wait, because shutdown also sets the event; messages left then stay until
  // the queue is deleted.
  if (!messages_.empty() && !shutDown_) {
    message = std::move(messages_.front());
    messages_.pop_front();
    // Done under the same lock as the Set in put, so the signal for a new message is not wiped
    // out.
    if (messages_.empty()) ready_->Reset();
  }
  return message;
}

void SysAdminQueue::put(std::unique_ptr<SysAdminMsg> message, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminQueue, "SysAdminQueue::put");
  if (status.IsError()) return;
  ScopedLock lock(lock_);
  if (shutDown_ || ready_ == nullptr) {
    status.SetError(kStatusQueueShutDown);
    return;  // the message goes with this scope
  }
  messages_.push_back(std::move(message));
  ready_->Set();
}

void SysAdminQueue::shutdown() {
  FunctionTraceScope scope(Logger(), kTagSysAdminQueue, "SysAdminQueue::shutdown");
  ScopedLock lock(lock_);
  shutDown_ = true;
  if (ready_ != nullptr) ready_->Set();
}

}  // namespace tarvel
