/*
 * Carries out administration commands on a thread of their own, one after another. The loop in
 * proc waits on the queue through ProcessMessage, MessageSwitch turns the message into calls on
 * the services, and Housekeeping follows when the options ask for it. The loop and the method that
 * stops it share stop_, guarded by lock_, and the queue. A stop has to be requested before the
 * object is destroyed, because the destructor waits for a loop that ends on nothing else.
 */
#include "service_management/sys_admin_thread.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/directory_iterator.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_management/runtime_state.h"
#include "service_management/service_administration.h"
#include "service_management/sys_admin_msg.h"
#include "service_management/sys_admin_queue.h"
#include "service_model/common/belmix_module.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::Vector;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

constexpr uint32_t kShutdownPauseMs = 50;
constexpr uint32_t kDefaultTimerMs = 250;

}  // namespace

SysAdminThread::SysAdminThread(SysAdminQueue* queue, ServiceAdministration& services,
                               StatusChain& /*status: nothing here can fail*/)
    : queue_(queue), services_(services) {
  FunctionTraceScope scope(Logger(), kTagSysAdminThread, "SysAdminThread::SysAdminThread");
}

// Joined here and not left to the base class: proc uses stop_, lock_ and queue_, which are gone
// once this destructor has finished.
SysAdminThread::~SysAdminThread() { Join(); }

void SysAdminThread::startHandlingEvents(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSysAdminThread, "SysAdminThread::startHandlingEvents");
  if (status.IsError()) return;
  // Whatever Start throws becomes an error in status, so that no exception reaches the caller.
  try {
    Start(0);
  } catch (...) {
    scope.Error("The administration thread cannot be started");
    status.SetError(kStatusUnexpected);
  }
}

void SysAdminThread::stopHandlingEvents() {
  FunctionTraceScope scope(Logger(), kTagSysAdminThread, "SysAdminThread::stopHandlingEvents");
  {
    ScopedLock lock(lock_);
    // Set before the queue is shut down: the shutdown wakes a waiting get, and the loop must then
    // find stop_ true or it would go round again.
    stop_ = true;
  }
  queue_->shutdown();
}

bool SysAdminThread::StopRequested() {
  ScopedLock lock(lock_);
  return stop_;
}

uint32_t SysAdminThread::proc() {
  FunctionTraceScope scope(Logger(), kTagSysAdminThread, "SysAdminThread::proc");
  HJ_TRACE(Logger(), kTagSysAdminThreadDetails, scope.Function(), "Started SysAdminThread");
  uint32_t timerMs = kDefaultTimerMs;
  bool housekeeping = false;
  StatusChain optionStatus;
  if (const belmix::Options* options = belmix::GetOptions(optionStatus)) {
    const int32_t timer = options->IntValue(belmix::kDefaultSystemAdminThreadTimer);
    // A negative option falls back to the default: -1 gives 250 ms, while 0 is kept and leaves get
    // no time to wait. Without options the default stays and housekeeping is off.
    timerMs = timer >= 0 ? static_cast<uint32_t>(timer) : kDefaultTimerMs;
    housekeeping = options->BoolValue(belmix::kEnableSysAdminHousekeeping);
  }
  do {
    StatusChain status;
    if (IsRuntimeShuttingDown()) {
      hj::brx::osdep::Sleep(kShutdownPauseMs);
      // In a do-while, continue goes to the condition, so a stop request is still seen during a
      // runtime shutdown. The pause keeps this branch from spinning.
      continue;
    }
    ProcessMessage(timerMs, status);
    if (housekeeping) Housekeeping();
  } while (!StopRequested());
  HJ_TRACE(Logger(), kTagSysAdminThreadDetails, scope.Function(), "Stopped SysAdminThread");
  return 0;
}

bool SysAdminThread::ProcessMessage(uint32_t timeoutMs, StatusChain& status) {
  const std::unique_ptr<SysAdminMsg> message = queue_->get(timeoutMs, status);
  if (message == nullptr || status.IsError()) return false;
  HJ_TRACE(Logger(), kTagSysAdminThreadDetails, "SysAdminThread::ProcessMessage(timeout)",
           "Received SysAdminMsg [%s]", message->getTypeString());
  MessageSwitch(*message);
  return true;
}

void SysAdminThread::MessageSwitch(const SysAdminMsg& message) {
  // Results stay in this local status: ProcessMessage returns true whether or not the command
  // succeeded, and a failure cannot carry over to the next command.
  StatusChain status;
  const WString& argument = message.getArgument();
  switch (message.getType()) {
    case SysAdminMsg::kInstallService:
      services_.LoadDeployedWebService(argument, status);
      services_.DeleteOldServiceInstances(status);
      break;
    case SysAdminMsg::kDeleteService:
      services_.DeleteOldServiceInstances(status);
      // An error from the clean-up of old instances is cleared, so that the deletion that was
      // asked for begins with a clean status.
      status.SetCode(0);
      services_.DeleteWebService(argument, status);
      break;
    case SysAdminMsg::kPauseService: services_.PauseRequestWebService(argument, status); break;
    case SysAdminMsg::kPauseAllServices: services_.PauseRequestWebServices(status); break;
    case SysAdminMsg::kResumeService: services_.ResumeWebService(argument, status); break;
    case SysAdminMsg::kResumeAllServices: services_.ResumeWebServices(status); break;
    case SysAdminMsg::kResetService:
      services_.ShutdownWebService(argument, status);
      // The start gets a clean status even when the shutdown before it failed.
      status.SetCode(0);
      services_.StartWebService(argument, status);
      break;
    case SysAdminMsg::kResetAllServices:
      services_.ShutdownWebServices(status);
      status.SetCode(0);
      services_.StartWebServices(status);
      break;
    case SysAdminMsg::kResetServiceStatistics:
      services_.ResetStatisticsWebService(argument, status);
      break;
    case SysAdminMsg::kResetAllServiceStatistics:
      services_.ResetStatisticsWebServices(status);
      break;
    default: break;  // not a command
  }
}

void SysAdminThread::Housekeeping() {
  FunctionTraceScope scope(Logger(), kTagHousekeeping, "SysAdminThread::Housekeeping");
  StatusChain status;
  Vector<WString> packages;
  try {
    // On a throw the assignment does not happen: packages stays empty, the loop below does nothing
    // and CleanupInstallDir is called with the error in status.
    packages =
        hj::brx::osdep::DirectoryIterator().First(services_.getInstallFolder() + L"*." + L"krws");
  } catch (const std::bad_alloc&) {
    scope.Error("getFilenames: Exception bad_alloc caught");
    status.SetError(kStatusAllocationFailure);
  } catch (...) {
    scope.Error("getFilenames: Exception is not explicitly handled.");
    status.SetError(kStatusAllocationFailure);
  }
  for (const WString& path : packages) {
    if (!hj::brx::osdep::IsRegularFileItself(path)) continue;
    HJ_TRACE(Logger(), kTagSysAdminThreadDetails, scope.Function(),
             "Loading deployed web service: [%s]", NString(path).c_str());
    StatusChain own;
    services_.LoadDeployedWebService(path, own);
  }
  services_.CleanupInstallDir(status);
}

}  // namespace tarvel
