/*
 * Owns the loaded services and leads a request to one of them. The first segment of the URL names
 * the service, the service maps find it, the service matches the rest of the URL, and RunTav then
 * runs the match in the application server or in the service's own library. Lookups and call
 * counts happen inside callbacks of the maps, while the run itself happens outside them on a
 * shared reference. A service is built first and entered afterwards, and the application server
 * has to exist before a service that needs it can run.
 */
#include "service_management/service_manager.h"

#include <boost/spirit/include/classic_core.hpp>
#include <new>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application_server.h"
#include "hj/brx/osdep/path.h"
#include "service_management/service_status_events.h"
#include "service_management/service_url.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"

namespace tarvel {

namespace {

using belmix::TavInfo;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

}  // namespace

// The semantic action of the first-segment grammar: the matched characters
// become the service name.
class ServiceNameFunctor {
 public:
  // The parser keeps copies of its actions and calls them as const. The reference lets every copy
  // write to the caller's string.
  explicit ServiceNameFunctor(WString& name) : name_(name) {}
  void operator()(const char* first, const char* last) const {
    name_ = WString(first, static_cast<uint32_t>(last - first));
  }

 private:
  WString& name_;
};

// The deployment gets this object as its loader before construction has finished; that works
// because its constructor only stores the reference.
ServiceManager::ServiceManager() : deployment_(services_, hosts_, *this) {}

// The order matters: calls are stopped first, then the aliases go, then the services, and the
// application server last.
ServiceManager::~ServiceManager() {
  StatusChain shutdown;
  ShutdownWebServices(shutdown);  // the aliases stay until all have stopped
  // A second status, so that an error from the shutdown is not carried into the removal of the
  // aliases.
  StatusChain aliases;
  RemoveWSAliases(aliases);
  // Takes the services out of the maps in one step, so the loop below works on a list of its own.
  std::vector<std::shared_ptr<WebService>> services = services_.TakeAll();
  for (auto& service : services) {  // destroyed without the lock, before the engine bridge
    // Sent before the reset, since the handle is read from the service itself.
    if (statusEvents_ != nullptr) statusEvents_->EventServiceUnloaded(service->getServiceHandle());
    service.reset();
  }
  hosts_.Clear();
  if (statusEvents_ != nullptr) statusEvents_->EventWebServiceHandlerStop();
  // Services are built with a plain pointer to this server, so it may go only after they have been
  // released.
  applicationServer_.reset();
}

void ServiceManager::CreateApplicationServer(const TavPassword& password, TavCallEvents& events,
                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::CreateApplicationServer");
  if (status.IsError()) return;
  try {
    // The constructor can fail in two ways: by bad_alloc, or through the status.
    applicationServer_ =
        std::make_unique<TavApplicationServer>(TavCallHooks(*this, events), password, status);
  } catch (const std::bad_alloc&) {
    scope.Error("Allocation of TavApplicationServer failed");
    status.SetError(kStatusAllocationFailure);
    return;
  }
  // A server that reported an error is dropped, so the null tests in RunTav and GetAppRef are
  // enough to tell whether one can be used.
  if (status.IsError()) applicationServer_.reset();
}

// Returns null on failure. A load error adds only a description to the caller's status and does
// not set its code, so the caller has to test the pointer; running out of memory does set the
// code.
std::unique_ptr<WebService> ServiceManager::CreateWebService(const NString& directory,
                                                             const NString& iniPath,
                                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::CreateWebService");
  std::unique_ptr<WebService> service;
  if (status.IsError()) return service;
  const uint32_t handle = services_.NextHandle();
  // Built without the service lock: the description, the engine's
  // registrations and a library take their time while requests go on. Only
  // this thread adds services, so the constructor's name checks still hold
  // when the service is entered.
  StatusChain clean;
  HJ_TRACE(Logger(), kTagServiceLoading, scope.Function(),
           "About to ctor WebService, cleanStatus=%d\n", clean.code);
  try {
    // The service reports into a chain of its own, which lets the cause be read separately from
    // what the caller's status holds.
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
      // Making the description can itself fail. The text is then dropped and the load error is
      // still handled as usual.
      status.ClearDescription();
    }
    // The service has not been entered in the maps, so no request can have found it and it can be
    // destroyed here.
    service.reset();
  }
  return service;
}

void ServiceManager::InsertWebService(std::shared_ptr<WebService> service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::InsertWebService");
  // A null service is ignored without an error, so the result of a failed CreateWebService may be
  // passed on.
  if (status.IsError() || service == nullptr) return;
  // Set before the service is entered, so that whoever finds it in the maps already sees this
  // state.
  service->setServiceState(kStateInstalled);
  if (!services_.Enter(service)) status.SetError(kStatusServiceRegistered);
}

// ---- lookups ----

WebService* ServiceManager::GetWebServiceByName(const WString& name, StatusChain& status) {
  // The plain pointer does not keep the service alive. A caller that may overlap with a deletion
  // or a hot deployment needs ShareWebServiceByHandle instead.
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceByName");
  if (status.IsError()) return nullptr;
  return services_.FindByName(name);
}

WebService* ServiceManager::GetWebServiceByAlias(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceByAlias");
  if (status.IsError()) return nullptr;
  return services_.FindByAlias(name);
}

WebService* ServiceManager::GetWebServiceByHandle(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetWebServiceByHandle");
  if (status.IsError()) return nullptr;
  return services_.FindByHandle(handle);
}

// The shared reference keeps the service alive even if it is taken out of the maps meanwhile; the
// last holder destroys it.
std::shared_ptr<WebService> ServiceManager::ShareWebServiceByHandle(uint32_t handle) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::ShareWebServiceByHandle");
  return services_.ShareByHandle(handle);
}

bool ServiceManager::IsNameTaken(const WString& name) { return services_.IsNameTaken(name); }

uint32_t ServiceManager::GetWebServiceHandleByName(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::GetWebServiceHandleByName");
  WebService* service = GetWebServiceByName(name, status);
  // 0 stands for no service, whether the name is unknown or the status was already an error.
  return service != nullptr ? service->getServiceHandle() : 0;
}

// Returns the handle that the service has for tavName, not a path. An unknown service gives 0 and
// leaves the status unchanged.
uint32_t ServiceManager::GetWebServicePathByHandle(uint32_t serviceHandle, const WString& tavName,
                                                   StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::GetWebServicePathByHandle");
  if (status.IsError()) return 0;
  return services_.WithService(serviceHandle, [&](const ServiceMaps::Shared& service) {
    return service != nullptr ? service->GetTavHandleByName(tavName) : 0;
  });
}

bool ServiceManager::GetServiceNameFromURL(const char* url, WString& name) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetServiceNameFromURL");
  namespace classic = boost::spirit::classic;
  if (url == nullptr) return false;
  // At least one character is required, so "/" alone and an empty first segment are refused.
  const classic::rule<> segment = +(classic::anychar_p - '/');
  // Only the first segment carries the action. "/sales/orders/7" gives "sales", and the other
  // segments are merely checked. A single '/' may follow each segment, so "/sales/" passes while
  // "/sales//x" does not.
  const classic::rule<> grammar = classic::ch_p('/') >> segment[ServiceNameFunctor(name)] >>
                                  !classic::ch_p('/') >> *(segment >> !classic::ch_p('/'));
  // The whole URL has to match. The action runs as soon as the first segment is read, so name may
  // have been written even when the result is false.
  return classic::parse(url, grammar).full;
}

// ---- the request path ----

bool ServiceManager::MatchRequest(const char* url, const char* hostName,
                                  RoutingTemplate::HTTPMethod method, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::MatchRequest");
  WString name;
  // A URL without a service name and an unknown service both return false with the status
  // unchanged, so false alone is no error.
  if (!GetServiceNameFromURL(url, name)) return false;
  return services_.WithUrlService(name, [&](const ServiceMaps::Shared& service) {
    return service != nullptr &&
           service->matchRequest(SplitServiceUrl(url).rest, hostName, method, status);
  });
}

// An empty serviceName tells the caller that nothing matched; the handle and the service type are
// then left as they were. If the status is already an error, no output is written at all.
TavInfo* ServiceManager::MatchRequestAndFindTav(const char* url, RoutingTemplate::HTTPMethod method,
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
    services_.WithUrlService(name, [&](const ServiceMaps::Shared& service) {
      if (service == nullptr) return;
      // The results go into locals first, so a name or pointer left by an attempt that did not
      // match is not handed out.
      matched = service->matchRequest(SplitServiceUrl(url).rest, method, tavInfo, kind, status);
      if (matched) {
        serviceHandle = service->getServiceHandle();
        serviceType = service->getServiceType();
      }
    });
  }
  serviceName = matched ? name : WString();
  return matched ? tavInfo : nullptr;
}

bool ServiceManager::DoesWebServiceNeedApiKey(uint32_t handle, const char* url,
                                              RoutingTemplate::HTTPMethod method,
                                              StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::DoesWebServiceNeedApiKey");
  if (status.IsError() || url == nullptr) return false;
  return services_.WithService(handle, [&](const ServiceMaps::Shared& service) {
    if (service == nullptr) {
      // The false returned here is no answer about the key; the caller has to read the status
      // first.
      status.SetError(kStatusUnknownService);
      return false;
    }
    return service->DoesURLNeedApiKey(SplitServiceUrl(url).rest, method, status);
  });
}

// Runs one call and counts it on the service for as long as it lasts, so that a shutdown can see
// calls still going on.
void ServiceManager::RunTav(uint32_t handle, TavInfo* tavInfo, uint32_t requestId,
                            StatusChain& status, TavCallAbort* abort) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RunTav");
  if (status.IsError()) return;
  std::shared_ptr<WebService> service =
      services_.WithService(handle, [](const ServiceMaps::Shared& found) {
        // Finding the service, testing that it is started and counting the call form one step.
        // With separate steps the service could be stopped between the test and the count. A
        // service that is not started is reported like an unknown one.
        return found != nullptr && found->IncrementActiveThreadCntIfStarted() ? found : nullptr;
      });
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  // From here on the call is counted, so errors only set the status and fall through to the
  // decrement. An early return would leave the count too high for good.
  if (tavInfo == nullptr) {
    status.SetError(kStatusUnknownTav);
  } else if (service->getServiceType() != kServiceCRest && applicationServer_ == nullptr) {
    status.SetError(kStatusAppNotCreated);
  } else if (service->getServiceType() != kServiceCRest) {
    applicationServer_->RunTav(handle, tavInfo, status, abort);
  } else {
    // The library gets the request's id; the abort object is passed only to the application
    // server.
    service->CallDLLRun(tavInfo, requestId, status);
  }
  service->DecrementActiveThreadCnt();
}  // a service taken out meanwhile is destroyed here, without the lock

I_AppRef* ServiceManager::GetAppRef(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetAppRef");
  if (status.IsError()) return nullptr;
  const bool engineService = services_.WithService(handle, [](const ServiceMaps::Shared& found) {
    return found != nullptr && found->getServiceType() != kServiceCRest;
  });
  // A kServiceCRest service has no reference in the application server, so it is refused with the
  // same code as an unknown handle.
  if (!engineService || applicationServer_ == nullptr) {
    status.SetError(kStatusUnknownService);
    return nullptr;
  }
  return applicationServer_->GetAppRef(handle, status);
}

void ServiceManager::IncrementActiveThreadCnt(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::IncrementActiveThreadCnt");
  // Unlike the count in RunTav this does not depend on the service being started. Each successful
  // call needs a matching DecrementActiveThreadCnt.
  CountCall(handle, &WebService::IncrementActiveThreadCnt, status);
}

void ServiceManager::DecrementActiveThreadCnt(uint32_t handle, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::DecrementActiveThreadCnt");
  // Needs a status without an error, or the count is not taken back. If the service has left the
  // maps meanwhile, the result is kStatusUnknownService.
  CountCall(handle, &WebService::DecrementActiveThreadCnt, status);
}

// Shared by both directions: the member pointer selects the method, and it is called inside the
// maps' callback, while the service found is certain to exist.
void ServiceManager::CountCall(uint32_t handle, void (WebService::*count)(), StatusChain& status) {
  if (status.IsError()) return;
  services_.WithService(handle, [&](const ServiceMaps::Shared& service) {
    if (service == nullptr) {
      status.SetError(kStatusUnknownService);
      return;
    }
    ((*service).*count)();
  });
}

}  // namespace tarvel
