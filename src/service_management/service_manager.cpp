#include "service_management/service_manager.h"

#include <boost/spirit/include/classic_core.hpp>
#include <new>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application_server.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "hj/brx/read_mostly_lock.h"
#include "service_management/service_status_events.h"
#include "service_management/service_url.h"
#include "service_management/web_service.h"
#include "service_model/services_tree.h"
#include "service_model/tarvel_logger.h"
#include "service_model/tav_info.h"

namespace tarvel {

namespace {

using belmix::TavInfo;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

}  // namespace

// The semantic action of the first-segment grammar: the matched characters
// become the service name.
class ServiceNameFunctor {
 public:
  explicit ServiceNameFunctor(WString& name) : name_(name) {}
  void operator()(const char* first, const char* last) const {
    name_ = WString(first, static_cast<uint32_t>(last - first));
  }

 private:
  WString& name_;
};

ServiceManager::ServiceManager() {
  deployedRoot_ = belmix::ServicesTree::Deployed();
  installFolder_ = belmix::ServicesTree::Install();
  systemRoot_ = belmix::ServicesTree::System();
  tempFolder_ = belmix::ServicesTree::Temp();
}

ServiceManager::~ServiceManager() {
  StatusChain shutdown;
  ShutdownWebServices(shutdown);  // the aliases stay until all have stopped
  StatusChain aliases;
  RemoveWSAliases(aliases);
  std::vector<std::shared_ptr<WebService>> services;
  {
    hj::brx::ReadMostlyLock::Writing lock(serviceLock_);
    for (auto& entry : servicesByName_) services.push_back(std::move(entry.second));
    servicesByName_.clear();
    servicesByAlias_.clear();
    servicesByHandle_.clear();
  }
  for (auto& service : services) {  // destroyed without the lock, before the engine bridge
    if (statusEvents_ != nullptr) statusEvents_->EventServiceUnloaded(service->getServiceHandle());
    service.reset();
  }
  {
    ScopedLock lock(hostLock_);
    virtualHosts_.clear();
  }
  if (statusEvents_ != nullptr) statusEvents_->EventWebServiceHandlerStop();
  applicationServer_.reset();
}

void ServiceManager::CreateApplicationServer(const TavPassword& password, TavCallEvents& events,
                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::CreateApplicationServer");
  if (status.IsError()) return;
  try {
    applicationServer_ = std::make_unique<TavApplicationServer>(TavCallHooks(*this, events),
                                                                password, status);
  } catch (const std::bad_alloc&) {
    scope.Error("Allocation of TavApplicationServer failed");
    status.SetError(kStatusAllocationFailure);
    return;
  }
  if (status.IsError()) applicationServer_.reset();
}

std::unique_ptr<WebService> ServiceManager::CreateWebService(const NString& directory,
                                                             const NString& iniPath,
                                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::CreateWebService");
  std::unique_ptr<WebService> service;
  if (status.IsError()) return service;
  uint32_t handle = 0;
  {
    hj::brx::ReadMostlyLock::Writing lock(serviceLock_);
    if (++currentWsHandle_ == 0) currentWsHandle_ = 1;
    handle = currentWsHandle_;
  }
  // Built without the service lock: the description, the engine's
  // registrations and a library take their time while requests go on. Only
  // this thread adds services, so the constructor's name checks still hold
  // when the service is entered.
  StatusChain clean;
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(), "About to ctor WebService, cleanStatus=%d\n",
           clean.code);
  try {
    service = std::make_unique<WebService>(directory, iniPath, applicationServer_.get(), handle,
                                           *this, clean);
  } catch (const std::bad_alloc&) {
    scope.Error("Memory allocation of WebService object failed for service directory %s",
                directory.c_str());
    status.SetError(kStatusAllocationFailure);
    return service;
  }
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(),
           "After WebService::ctor, cleanStatus=%d currentWsHandle_=%u\n", clean.code, handle);
  if (clean.IsError()) {
    const NString cause = hj::brx::CauseOf(clean);
    HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(),
             "[DuDare warning] Service load failed for service directory [%s], possible malformed "
             "ini file, skipping...: %s",
             directory.c_str(), cause.c_str());
    // The caller's code stays; the cause goes with it for the caller's one error line.
    try {
      status.CreateDescription(hj::brx::WString(cause).c_str());
    } catch (...) {
      status.ClearDescription();
    }
    service.reset();
  }
  return service;
}

void ServiceManager::InsertWebService(std::shared_ptr<WebService> service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::InsertWebService");
  if (status.IsError() || service == nullptr) return;
  service->setServiceState(kStateInstalled);
  hj::brx::ReadMostlyLock::Writing lock(serviceLock_);
  if (!EnterMaps(service)) status.SetError(kStatusServiceRegistered);
}

bool ServiceManager::EnterMaps(const std::shared_ptr<WebService>& service) {
  if (servicesByName_.count(service->getServiceName()) != 0 ||
      servicesByHandle_.count(service->getServiceHandle()) != 0) {
    return false;
  }
  servicesByHandle_.emplace(service->getServiceHandle(), service);
  servicesByName_.emplace(service->getServiceName(), service);
  for (const WString& alias : service->getServiceAliases()) servicesByAlias_.emplace(alias, service);
  return true;
}

void ServiceManager::LeaveMaps(const WebService& service) {
  for (const WString& alias : service.getServiceAliases()) {
    const auto found = servicesByAlias_.find(alias);
    if (found != servicesByAlias_.end() && found->second.get() == &service) {
      servicesByAlias_.erase(found);
    }
  }
  servicesByName_.erase(service.getServiceName());
  servicesByHandle_.erase(service.getServiceHandle());
}

std::shared_ptr<WebService> ServiceManager::TakeWebService(const WString& name,
                                                           StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::TakeWebService");
  std::shared_ptr<WebService> taken;
  if (status.IsError()) return taken;
  {
    hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
    const auto found = servicesByName_.find(name);
    if (found == servicesByName_.end()) return taken;
    taken = found->second;
  }
  taken->setServiceState(kStateStopped);
  hj::brx::ReadMostlyLock::Writing lock(serviceLock_);
  LeaveMaps(*taken);
  return taken;
}

// ---- lookups ----

WebService* ServiceManager::GetWebServiceByName(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceByName");
  if (status.IsError()) return nullptr;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const auto found = servicesByName_.find(name);
  return found != servicesByName_.end() ? found->second.get() : nullptr;
}

WebService* ServiceManager::GetWebServiceByAlias(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceByAlias");
  if (status.IsError()) return nullptr;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const auto found = servicesByAlias_.find(name);
  return found != servicesByAlias_.end() ? found->second.get() : nullptr;
}

WebService* ServiceManager::GetWebServiceByHandle(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceByHandle");
  if (status.IsError()) return nullptr;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const std::shared_ptr<WebService>* found = FindByHandle(handle);
  return found != nullptr ? found->get() : nullptr;
}

std::shared_ptr<WebService> ServiceManager::ShareWebServiceByHandle(uint32_t handle) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::ShareWebServiceByHandle");
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const std::shared_ptr<WebService>* found = FindByHandle(handle);
  return found != nullptr ? *found : nullptr;
}

uint32_t ServiceManager::GetWebServiceHandleByName(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceHandleByName");
  WebService* service = GetWebServiceByName(name, status);
  return service != nullptr ? service->getServiceHandle() : 0;
}

uint32_t ServiceManager::GetWebServicePathByHandle(uint32_t serviceHandle, const WString& tavName,
                                                   StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServicePathByHandle");
  if (status.IsError()) return 0;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const std::shared_ptr<WebService>* found = FindByHandle(serviceHandle);
  return found != nullptr ? (*found)->GetTavHandleByName(tavName) : 0;
}

const std::shared_ptr<WebService>* ServiceManager::FindByHandle(uint32_t handle) {
  const auto found = servicesByHandle_.find(handle);
  if (found != servicesByHandle_.end()) return &found->second;
  // A service being replaced is found by no name, but its calls still are.
  const auto retiring = retiringByHandle_.find(handle);
  return retiring != retiringByHandle_.end() ? &retiring->second : nullptr;
}

const std::shared_ptr<WebService>* ServiceManager::FindForUrl(const WString& name) {
  const auto found = servicesByName_.find(name);
  if (found != servicesByName_.end()) return &found->second;
  const auto aliased = servicesByAlias_.find(name);
  return aliased != servicesByAlias_.end() ? &aliased->second : nullptr;
}

bool ServiceManager::GetServiceNameFromURL(const char* url, WString& name) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetServiceNameFromURL");
  namespace classic = boost::spirit::classic;
  if (url == nullptr) return false;
  const classic::rule<> segment = +(classic::anychar_p - '/');
  const classic::rule<> grammar = classic::ch_p('/') >> segment[ServiceNameFunctor(name)] >>
                                  !classic::ch_p('/') >> *(segment >> !classic::ch_p('/'));
  return classic::parse(url, grammar).full;
}

// ---- the request path ----

bool ServiceManager::MatchRequest(const char* url, const char* hostName,
                                  RoutingTemplate::HTTPMethod method, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::MatchRequest");
  WString name;
  if (!GetServiceNameFromURL(url, name)) return false;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const std::shared_ptr<WebService>* found = FindForUrl(name);
  return found != nullptr && (*found)->matchRequest(SplitServiceUrl(url).rest, hostName, method, status);
}

TavInfo* ServiceManager::MatchRequestAndFindTav(const char* url,
                                                RoutingTemplate::HTTPMethod method,
                                                uint32_t& serviceHandle, WString& serviceName,
                                                ServiceType& serviceType,
                                                RoutingTemplate::Type& kind, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::MatchRequestAndFindTav");
  if (status.IsError()) return nullptr;
  kind = RoutingTemplate::kNoMatch;
  WString name;
  TavInfo* tavInfo = nullptr;
  bool matched = false;
  if (GetServiceNameFromURL(url, name)) {
    hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
    if (const std::shared_ptr<WebService>* found = FindForUrl(name)) {
      matched = (*found)->matchRequest(SplitServiceUrl(url).rest, method, tavInfo, kind, status);
      if (matched) {
        serviceHandle = (*found)->getServiceHandle();
        serviceType = (*found)->getServiceType();
      }
    }
  }
  serviceName = matched ? name : WString();
  return matched ? tavInfo : nullptr;
}

bool ServiceManager::DoesWebServiceNeedApiKey(uint32_t handle, const char* url,
                                              RoutingTemplate::HTTPMethod method,
                                              StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::DoesWebServiceNeedApiKey");
  if (status.IsError() || url == nullptr) return false;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const std::shared_ptr<WebService>* found = FindByHandle(handle);
  if (found == nullptr) {
    status.SetError(kStatusUnknownService);
    return false;
  }
  return (*found)->DoesURLNeedApiKey(SplitServiceUrl(url).rest, method, status);
}

void ServiceManager::RunTav(uint32_t handle, TavInfo* tavInfo, uint32_t requestId,
                            StatusChain& status, TavCallAbort* abort) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RunTav");
  if (status.IsError()) return;
  std::shared_ptr<WebService> service;
  {
    hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
    const std::shared_ptr<WebService>* found = FindByHandle(handle);
    if (found == nullptr || !(*found)->IncrementActiveThreadCntIfStarted()) {
      status.SetError(kStatusUnknownService);
      return;
    }
    service = *found;
  }
  if (tavInfo == nullptr) {
    status.SetError(kStatusUnknownTav);
  } else if (service->getServiceType() != kServiceCRest && applicationServer_ == nullptr) {
    status.SetError(kStatusAppNotCreated);
  } else if (service->getServiceType() != kServiceCRest) {
    applicationServer_->RunTav(handle, tavInfo, status, abort);
  } else {
    service->CallDLLRun(tavInfo, requestId, status);
  }
  service->DecrementActiveThreadCnt();
}  // a service taken out meanwhile is destroyed here, without the lock

I_AppRef* ServiceManager::GetAppRef(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetAppRef");
  if (status.IsError()) return nullptr;
  {
    hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
    const std::shared_ptr<WebService>* found = FindByHandle(handle);
    if (found == nullptr || (*found)->getServiceType() == kServiceCRest ||
        applicationServer_ == nullptr) {
      status.SetError(kStatusUnknownService);
      return nullptr;
    }
  }
  return applicationServer_->GetAppRef(handle, status);
}

void ServiceManager::IncrementActiveThreadCnt(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::IncrementActiveThreadCnt");
  CountCall(handle, &WebService::IncrementActiveThreadCnt, status);
}

void ServiceManager::DecrementActiveThreadCnt(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::DecrementActiveThreadCnt");
  CountCall(handle, &WebService::DecrementActiveThreadCnt, status);
}

void ServiceManager::CountCall(uint32_t handle, void (WebService::*count)(), StatusChain& status) {
  if (status.IsError()) return;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const std::shared_ptr<WebService>* found = FindByHandle(handle);
  if (found == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  ((**found).*count)();
}

}  // namespace tarvel
