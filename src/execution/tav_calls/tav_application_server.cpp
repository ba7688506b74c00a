/*
 * Keeps a map from service handle to application and passes each Tav operation on to the
 * application found there. Registering, running and stopping return at once when status already
 * holds an error; otherwise they look the handle up and work on a share that keeps the application
 * alive without the map's lock. A service has to be registered before its Tavs can be. lock_ is
 * held for writing just while the map changes, so engines are opened and applications let go
 * outside it, and calls of other services are not held up by either.
 */
#include "execution/tav_calls/tav_application_server.h"

#include <new>
#include <utility>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// The log lines print handles with %d, so the unsigned handle is converted to match. A handle
// above 2147483647 shows as negative: 4294967295 is logged as -1.
int AsInt(uint32_t handle) { return static_cast<int>(handle); }

// Error lines are written for a null description too, so the name falls back to a default NString
// instead of reading through the pointer.
NString NameOf(const belmix::TavInfo* tavInfo) {
  return tavInfo != nullptr ? NString(tavInfo->getName()) : NString();
}

}  // namespace

TavApplicationServer::TavApplicationServer(const TavCallHooks& hooks, const TavPassword& password,
                                           StatusChain& /*status*/)
    : environment_{hooks, password} {
  FunctionTraceScope scope(Logger(), kTagApplicationServer,
                           "TavApplicationServer::TavApplicationServer");
}

// Empties the map in one step under the lock and lets the applications go afterwards, one by one.
// An application's end can close engine references and join an auxiliary thread, which is too slow
// to do while holding lock_.
TavApplicationServer::~TavApplicationServer() {
  FunctionTraceScope scope(Logger(), kTagApplicationServer,
                           "TavApplicationServer::~TavApplicationServer");
  std::map<uint32_t, hj::brx::SpreadShare<TavApplication>> applications;
  {
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    applications.swap(applications_);
  }
  for (auto& entry : applications) {
    // The name is read from the application, so the trace has to come before the share is dropped
    // on the next line.
    HJ_TRACE(Logger(), kTagApplicationServerDetails, scope.Function(), "Freed service; name=[%s]",
             NString(entry.second.Get()->getName()).c_str());
    entry.second = hj::brx::SpreadShare<TavApplication>();
  }
}

// The share is taken while the read lock is still held. Once the lock is gone, UnregisterService
// may erase the entry, and the iterator would then point at nothing; the returned pointer does not
// depend on the entry any more.
std::shared_ptr<TavApplication> TavApplicationServer::Find(uint32_t serviceHandle) {
  hj::brx::ReadMostlyLock::Reading lock(lock_);
  auto found = applications_.find(serviceHandle);
  return found != applications_.end() ? found->second.Share() : nullptr;
}

// Common lookup of the operations that have a Tav description. A null result means that the error
// line is written and status is set, so callers just return. GetAppRef has no description and
// writes its own line; HammerStop calls Find directly because an unknown handle is no error there.
std::shared_ptr<TavApplication> TavApplicationServer::FindOrReport(uint32_t serviceHandle,
                                                                   const belmix::TavInfo* tavInfo,
                                                                   const FunctionTraceScope& scope,
                                                                   const char* unknownLine,
                                                                   StatusChain& status) {
  std::shared_ptr<TavApplication> application = Find(serviceHandle);
  if (application == nullptr) {
    // unknownLine is used as the format itself, so every text passed in needs %s for the Tav's
    // name first and %d for the handle second.
    scope.Error(unknownLine, NameOf(tavInfo).c_str(), AsInt(serviceHandle));
    status.SetError(kStatusUnknownService);
  }
  return application;
}

std::shared_ptr<TavApplication> TavApplicationServer::FindApplicationForTest(
    uint32_t serviceHandle) {
  return Find(serviceHandle);
}

// Registers in three steps: a quick look for the handle, opening the application without a lock,
// and inserting it under the write lock. The handle is tested at both ends because another thread
// may register it in between. The service becomes visible to calls with the insertion, when its
// application is completely open.
void TavApplicationServer::RegisterService(const WString& name, uint32_t serviceHandle,
                                           const char* krVersion, bool debug, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer,
                           "TavApplicationServer::RegisterService");
  if (status.IsError()) return;
  const NString narrowName(name);
  // Turns down a plain repeat before the cost of opening an engine. It reserves nothing: the
  // insertion below makes the decision that counts.
  if (Find(serviceHandle) != nullptr) {
    scope.Error("Attempt to Register already Registered service; name=[%s] handle=[%d]",
                narrowName.c_str(), AsInt(serviceHandle));
    status.SetError(kStatusServiceRegistered);
    return;
  }
  // Opened outside the lock: loading an engine must not hold up the calls of
  // the services that are running.
  hj::brx::SpreadShare<TavApplication> application;
  try {
    // The constructor reports its own failures through status; the catch is for memory running
    // out, which is turned into a status so that no bad_alloc from here reaches the caller.
    application = hj::brx::SpreadShare<TavApplication>(std::make_shared<TavApplication>(
        name, serviceHandle, krVersion, debug, environment_, status));
  } catch (const std::bad_alloc&) {
    scope.Error("new failed for pNewTavApplication; name=[%s] handle=[%d]", narrowName.c_str(),
                AsInt(serviceHandle));
    status.SetError(kStatusAllocationFailure);
    return;
  }
  // An application that failed to open never enters the map; the local share drops it on return.
  if (status.IsError()) return;
  {
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    // try_emplace leaves a refused application here, to go after the lock.
    if (!applications_.try_emplace(serviceHandle, std::move(application)).second) {
      // Reached when two threads register the same handle together. Say both bring handle 7: both
      // find nothing at the first test and both open an application, the first to get the lock
      // inserts its own, and the second ends here while the first one's entry stays as it is.
      scope.Error("Attempt to Register already Registered service; name=[%s] handle=[%d]",
                  narrowName.c_str(), AsInt(serviceHandle));
      status.SetError(kStatusServiceRegistered);
      return;
    }
  }
  HJ_TRACE(Logger(), kTagApplicationServerDetails, scope.Function(),
           "Registered Service; name=[%s]", narrowName.c_str());
}

// Takes the entry out of the map under the lock, after which new lookups of the handle fail, and
// gives up the map's share later. Calls that found the application earlier go on undisturbed. A
// second unregistration of the same handle ends in kStatusUnknownService.
void TavApplicationServer::UnregisterService(uint32_t serviceHandle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer,
                           "TavApplicationServer::UnregisterService");
  if (status.IsError()) return;
  // Declared before the locked block so that it outlives the lock: the application moved into it
  // cannot be destroyed while other threads wait for the map.
  hj::brx::SpreadShare<TavApplication> application;
  {
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    auto found = applications_.find(serviceHandle);
    if (found == applications_.end()) {
      scope.Error("Attempt\tto Unregister unknown service; handle=[%d]", AsInt(serviceHandle));
      status.SetError(kStatusUnknownService);
      return;
    }
    application = std::move(found->second);
    applications_.erase(found);
  }
  HJ_TRACE(Logger(), kTagApplicationServerDetails, scope.Function(),
           "Unregistered Service; name=[%s] handle=[%d]",
           NString(application.Get()->getName()).c_str(), AsInt(serviceHandle));
  // Outside the lock; a call still holding it finishes first.
  application = hj::brx::SpreadShare<TavApplication>();
}

// Registration comes first and caching second, since a Tav that fails its checks should not be
// kept loaded. Without auto load the work ends after the registration.
void TavApplicationServer::RegisterTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                                       StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::RegisterTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = FindOrReport(
      serviceHandle, tavInfo, scope,
      "Attempt\tto Register\tTav with\tunknown\tservice\thandle;\ttav=[%s]\thandle=[%d]", status);
  if (application == nullptr) return;
  application->RegisterTav(tavInfo, status);
  if (status.IsError() || !tavInfo->getAutoLoad()) return;
  // Looks the handle up again, so a service unregistered in the meantime gives
  // kStatusUnknownService here and takes the same way back as a failed cache.
  cacheTav_(serviceHandle, tavInfo, status);
  if (status.IsError()) {
    // The description of a Tav that failed registration is discarded by its
    // service: no manager may keep pointing at it.
    StatusChain own;
    // The undo runs with a status of its own because status already holds the caching error, which
    // is what the caller has to see.
    application->UnregisterTav(tavInfo, own);
  }
}

void TavApplicationServer::UnregisterTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                                         StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::UnregisterTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = FindOrReport(
      serviceHandle, tavInfo, scope,
      "Attempt to Unregister Tav with unknown service handle; tav=[%s] handle=[%d]", status);
  if (application == nullptr) return;
  // getAutoLoad is the flag that made RegisterTav cache the Tav, so flushing stays paired with
  // caching. The unregistration has a separate test, isRegistered, and a description that is not
  // registered is not passed on.
  if (tavInfo->getAutoLoad()) flushTav_(serviceHandle, tavInfo, status);
  if (tavInfo->isRegistered()) application->UnregisterTav(tavInfo, status);
}

void TavApplicationServer::cacheTav_(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::cacheTav_");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = FindOrReport(
      serviceHandle, tavInfo, scope,
      "Attempt\tto cache Tav\twith unknown service handle; tav=[%s] handle=[%d]", status);
  if (application == nullptr) return;
  application->CacheTav(tavInfo, status);
}

void TavApplicationServer::flushTav_(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::flushTav_");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = FindOrReport(
      serviceHandle, tavInfo, scope,
      "Attempt\tto flush Tav\twith unknown service handle; tav=[%s] handle=[%d]", status);
  if (application == nullptr) return;
  application->FlushTav(tavInfo, status);
}

// The local share lasts for the whole run. If the service is unregistered in the middle of a call,
// the map entry goes at once but the application stays until this function returns.
void TavApplicationServer::RunTav(uint32_t serviceHandle, belmix::TavInfo* request,
                                  StatusChain& status, TavCallAbort* abort) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::RunTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application =
      FindOrReport(serviceHandle, request, scope,
                   "Attempt\tto Run Tav with unknown service handle; tav=[%s] handle=[%d]", status);
  if (application == nullptr) return;
  application->RunTav(request, status, abort);
}

// The share taken here ends on return, so the returned pointer does not keep the application
// alive. Callers have to use it while the service stays registered.
I_AppRef* TavApplicationServer::GetAppRef(uint32_t serviceHandle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::GetAppRef");
  if (status.IsError()) return nullptr;
  const std::shared_ptr<TavApplication> application = Find(serviceHandle);
  if (application == nullptr) {
    scope.Error("Attempt\tto GetAppRef with unknown service handle; handle=[%d]",
                AsInt(serviceHandle));
    status.SetError(kStatusUnknownService);
    return nullptr;
  }
  return application->GetAppRef();
}

void TavApplicationServer::RunAUXTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::RunAUXTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = FindOrReport(
      serviceHandle, tavInfo, scope,
      "Attempt\tto Run AUX Tav with unknown service handle; tav=[%s] handle=[%d]", status);
  if (application == nullptr) return;
  application->RunAUXTav(tavInfo, status);
}

void TavApplicationServer::StopAUXTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                                      StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::StopAUXTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = FindOrReport(
      serviceHandle, tavInfo, scope,
      "Attempt\tto Stop AUX Tav with unknown service handle; tav=[%s] handle=[%d]", status);
  if (application == nullptr) return;
  application->StopAUXTav(tavInfo, status);
}

// A status already in error on entry means nothing is stopped. Errors of the stop itself go to the
// local chain and are dropped with it.
void TavApplicationServer::HammerStop(uint32_t serviceHandle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "TavApplicationServer::HammerStop");
  if (status.IsError()) return;
  const std::shared_ptr<TavApplication> application = Find(serviceHandle);
  if (application == nullptr) return;
  StatusChain own;
  application->HammerStop(own);
}

// Null has two causes: status was in error on entry, or the allocation failed. The second leaves
// status unchanged, so the caller has to test the pointer and not just status.
TavApplicationServer* getTavApplicationServer(const TavCallHooks& hooks, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplicationServer, "getTavApplicationServer");
  if (status.IsError()) return nullptr;
  return new (std::nothrow) TavApplicationServer(hooks, TavPassword::FromHostSettings(), status);
}

}  // namespace tarvel
