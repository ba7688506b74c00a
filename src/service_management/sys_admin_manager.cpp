/*
 * Turns each administration command into a message for a queue served by the administration
 * thread, while the listings bypass both and ask the services directly. The constructor builds the
 * queue first and then the thread, which is given a bare pointer to it; the destructor goes the
 * other way. StartHandlingEvents and StopHandlingEvents change started_ under lock_. Failures are
 * reported through the StatusChain, and a call that comes in with an error already set does no
 * work.
 */
#include "service_management/sys_admin_manager.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_management/service_administration.h"
#include "service_management/sys_admin_msg.h"
#include "service_management/sys_admin_queue.h"
#include "service_management/sys_admin_thread.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

}  // namespace

SysAdminManager::SysAdminManager(ServiceAdministration& services, StatusChain& status)
    : services_(services) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::SysAdminManager");
  if (status.IsError()) return;
  try {
    // This can fail in two ways, by throwing bad_alloc or by setting the status, so the check
    // after the handler covers both.
    queue_ = std::make_unique<SysAdminQueue>(status);
  } catch (const std::bad_alloc&) {
    scope.Error("Allocation of SysAdminQueue failed");
    status.SetError(kStatusAllocationFailure);
  }
  if (status.IsError()) {
    // With the queue gone and no thread made, QueueMessage and StartHandlingEvents find null
    // pointers later and report an error.
    queue_.reset();
    return;
  }
  try {
    thread_ = std::make_unique<SysAdminThread>(queue_.get(), services, status);
  } catch (const std::bad_alloc&) {
    scope.Error("Allocation of SysAdminThread failed");
    status.SetError(kStatusAllocationFailure);
  }
  if (status.IsError()) thread_.reset();
}

SysAdminManager::~SysAdminManager() {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::~SysAdminManager");
  // A fresh status, since StopHandlingEvents returns at once when given one that holds an error.
  StatusChain own;
  StopHandlingEvents(own);
  // The thread goes before the queue, because it was given the queue's raw pointer.
  thread_.reset();
  queue_.reset();
}

void SysAdminManager::StartHandlingEvents(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::StartHandlingEvents");
  if (status.IsError()) return;
  ScopedLock lock(lock_);
  if (started_) return;
  // True when construction failed, at the queue or at the thread.
  if (thread_ == nullptr) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  thread_->startHandlingEvents(status);
  // After a failed start this stays false, so a later call tries again and StopHandlingEvents does
  // nothing.
  started_ = status.IsOk();
}

void SysAdminManager::StopHandlingEvents(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::StopHandlingEvents");
  if (status.IsError()) return;
  ScopedLock lock(lock_);
  // Covers a manager that was not started and a second stop. It also guards the call below, as
  // started_ is true only when thread_ exists.
  if (!started_) return;
  thread_->stopHandlingEvents();
  started_ = false;
}

// An OK status means only that the command was queued; how it turns out is not reported here.
// started_ is not consulted, so a command may be queued before the start, and type is passed on
// unchecked.
void SysAdminManager::QueueMessage(int32_t type, const WString& argument, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::QueueMessage");
  if (status.IsError()) return;
  if (queue_ == nullptr) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  std::unique_ptr<SysAdminMsg> message;
  try {
    message = std::make_unique<SysAdminMsg>(type, argument);
  } catch (const std::bad_alloc&) {
    scope.Error("Allocation of SysAdminMsg failed");
    status.SetError(kStatusAllocationFailure);
    return;
  }
  // Ownership moves to the queue; if put refuses the message, it is deleted there.
  queue_->put(std::move(message), status);
}

void SysAdminManager::InstallServiceFromPath(const WString& packagePath, StatusChain& status) {
  QueueMessage(SysAdminMsg::kInstallService, packagePath, status);
}
void SysAdminManager::DeleteService(const WString& name, StatusChain& status) {
  QueueMessage(SysAdminMsg::kDeleteService, name, status);
}
void SysAdminManager::PauseService(const WString& name, StatusChain& status) {
  QueueMessage(SysAdminMsg::kPauseService, name, status);
}
void SysAdminManager::PauseAllServices(StatusChain& status) {
  QueueMessage(SysAdminMsg::kPauseAllServices, WString(), status);
}
void SysAdminManager::ResumeService(const WString& name, StatusChain& status) {
  QueueMessage(SysAdminMsg::kResumeService, name, status);
}
void SysAdminManager::ResumeAllServices(StatusChain& status) {
  QueueMessage(SysAdminMsg::kResumeAllServices, WString(), status);
}
void SysAdminManager::ResetService(const WString& name, StatusChain& status) {
  QueueMessage(SysAdminMsg::kResetService, name, status);
}
void SysAdminManager::ResetAllServices(StatusChain& status) {
  QueueMessage(SysAdminMsg::kResetAllServices, WString(), status);
}
void SysAdminManager::ResetServiceStatistics(const WString& name, StatusChain& status) {
  QueueMessage(SysAdminMsg::kResetServiceStatistics, name, status);
}
void SysAdminManager::ResetAllServiceStatistics(StatusChain& status) {
  QueueMessage(SysAdminMsg::kResetAllServiceStatistics, WString(), status);
}

void SysAdminManager::GetRoutingTemplateInfo(const WString& serviceName, WString& xml,
                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager,
                           "SysAdminManager::GetRoutingTemplateInfo");
  // The status is tested first, so an earlier error is kept and xml is left as it was.
  if (status.IsOk()) services_.GetRoutingTemplateData(serviceName, xml, status);
}

void SysAdminManager::GetVirtualHostInfo(const WString& serviceName, WString& xml,
                                         StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::GetVirtualHostInfo");
  if (status.IsOk()) services_.GetVirtualInfo(serviceName, xml, status);
}

void SysAdminManager::GetAllUserServices(WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminManager, "SysAdminManager::GetAllUserServices");
  if (status.IsOk()) services_.GetAllUserServices(xml, status);
}

}  // namespace tarvel
