// The commands that start, pause, resume, reset and shut down one loaded
// service or all of them, and the one time budget of a shutdown of all.
#include <memory>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/abs_time.h"
#include "service_management/service_manager.h"
#include "service_management/service_status_events.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::AbsTime;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// This is the same 15000 that the header gives shutdownTimeout_ at first, so a change to one
// belongs in the other too.
constexpr uint32_t kDefaultShutdownTimeoutMs = 15000;

int64_t MillisecondsSince(const AbsTime& start) {
  return AbsTime::ToCount(AbsTime::Now() - start, AbsTime::kUnitMillisecond,
                          AbsTime::kRoundToNearest);
}

}  // namespace

// Keeps every stored budget finite, since shutdownTimeout_ goes straight into waits where
// kWaitForever would never end. For example, -1 is stored as 0, 20000 stays 20000, and
// kWaitForever or more becomes 15000.
void ServiceManager::SetShutdownTimeout(int64_t milliseconds) {
  if (milliseconds < 0) {
    shutdownTimeout_ = 0;
  } else if (milliseconds >= WebService::kWaitForever) {
    shutdownTimeout_ = kDefaultShutdownTimeoutMs;  // the largest value would wait for ever
  } else {
    shutdownTimeout_ = static_cast<uint32_t>(milliseconds);
  }
}

void ServiceManager::StartWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::StartWebServices");
  // The loop holds shared pointers, so a service taken out of the maps meanwhile stays alive until
  // its turn is over. One status chain runs through all the calls.
  for (const auto& service : services_.ByHandleOrder()) service->Start(status);
}

void ServiceManager::PauseRequestWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::PauseRequestWebServices");
  for (const auto& service : services_.ByHandleOrder()) service->PauseRequest(status);
}

void ServiceManager::ResumeWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::ResumeWebServices");
  for (const auto& service : services_.ByHandleOrder()) service->Resume(status);
}

void ServiceManager::ResetStatisticsWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::ResetStatisticsWebServices");
  // With nobody listening, the reset of all services quietly does nothing, whereas the reset of
  // one service reports kStatusUnknownService.
  if (status.IsError() || statusEvents_ == nullptr) return;
  for (const auto& service : services_.ByHandleOrder()) {
    statusEvents_->EventServiceResetStatistics(service->getServiceHandle());
  }
}

void ServiceManager::StartWebService(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::StartWebService");
  if (status.IsError()) return;
  WebService* service = GetWebServiceByName(name, status);
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  service->Start(status);
  // Before the first push no alias is set here, because SetWSAliasesOnce will cover the service
  // with the others. A failed Start leaves its error in status, and SetWSAlias then does nothing.
  if (hosts_.aliasesPushed()) SetWSAlias(service, status);
}

void ServiceManager::ResumeWebService(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::ResumeWebService");
  if (status.IsError()) return;
  WebService* service = GetWebServiceByName(name, status);
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  service->Resume(status);
  if (hosts_.aliasesPushed()) SetWSAlias(service, status);
}

void ServiceManager::PauseRequestWebService(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::PauseRequestWebService");
  if (status.IsError()) return;
  WebService* service = GetWebServiceByName(name, status);
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  service->PauseRequest(status);
  // Also when the pause leaves the service running, as for the
  // system-administration service.
  RemoveWSAlias(service, status);
}

void ServiceManager::ResetStatisticsWebService(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::ResetStatisticsWebService");
  if (status.IsError()) return;
  if (statusEvents_ == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  statusEvents_->EventServiceResetStatistics(GetWebServiceHandleByName(name, status));
}

void ServiceManager::ShutdownWebService(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::ShutdownWebService");
  if (status.IsError()) return;
  // Shared ownership keeps the service alive through a wait that may last the whole budget, even
  // if another thread takes it out of the maps.
  std::shared_ptr<WebService> service = services_.ShareByName(name);
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  service->StopWithin(shutdownTimeout_);
  // A failure to remove the alias stays in this local chain, so the caller doesn't see it as a
  // failed shutdown.
  StatusChain own;
  RemoveWSAlias(service.get(), own);
}

void ServiceManager::ShutdownWebServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::ShutdownWebServices");
  if (status.IsError()) return;
  const std::vector<std::shared_ptr<WebService>> services = services_.ByHandleOrder();
  // Every service is told to stop before any is waited for, so they all drain during the same
  // budget. Each gets its own status, so one failure can't keep the next from being stopped.
  for (const auto& service : services) {
    StatusChain own;
    service->StopRequest(own);
  }
  const AbsTime start = AbsTime::Now();
  uint32_t remaining = shutdownTimeout_;
  size_t finished = 0;
  for (const auto& service : services) {
    // The waits share one budget counted from start. With 15000 ms, a first service that drains
    // after 4000 leaves 11000 for the second.
    if (service->WaitOnNoActiveThreads(remaining)) ++finished;
    const int64_t elapsed = MillisecondsSince(start);
    if (elapsed > shutdownTimeout_) {
      remaining = 0;
      break;
    }
    // A negative elapsed time, as after the clock was set back, counts as 0. The check above has
    // ruled out anything over the budget, so the unsigned subtraction can't wrap.
    remaining = shutdownTimeout_ - static_cast<uint32_t>(elapsed < 0 ? 0 : elapsed);
  }
  if (finished == services.size()) return;
  for (const auto& service : services) {
    // After the break remaining is 0, so this only asks whether calls are still running. A service
    // that drained in the meantime is spared the HammerStop.
    if (!service->WaitOnNoActiveThreads(remaining)) {
      StatusChain own;
      service->HammerStop(own);
    }
  }
}

}  // namespace tarvel
