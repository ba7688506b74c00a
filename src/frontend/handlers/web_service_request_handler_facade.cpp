// The request facade.
#include "frontend/handlers/web_service_request_handler_facade.h"

#include <algorithm>
#include <new>

#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "frontend/handlers/http_method.h"
#include "hj/brx/osdep/confined_path.h"
#include "hj/brx/osdep/file_system.h"
#include "service_management/service_manager.h"
#include "service_management/service_url.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/common/web_service_constants.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace tarvel {
namespace {

// Decides at setup who will answer a request and passes the later calls on to that handler. The
// service registry matches the URL and yields a service handle, a kind of request and, for a web
// method, a copy of the Tav. From these setup makes either a static document handler or a web
// method handler, while a shared pointer keeps the service alive. run and postData then rely on
// the mode, the handler and the not-found mark left by setup, so setup must come first. A web
// method also runs within a limit on the workers its service may hold at once.
constexpr const char* kFunction = "WebServiceRequestHandlerFacade::setup";

// The URI behind its first segment and the '/' after it: a document's path
// inside the service directory.
const char* DocumentPathOf(const char* uri) {
  const char* rest = SplitServiceUrl(uri).rest;
  // Only one slash is dropped: "/docs/a.html" becomes "docs/a.html", and an empty rest stays
  // empty.
  return *rest == '/' ? rest + 1 : rest;
}

}  // namespace

WebServiceRequestHandlerFacade::WebServiceRequestHandlerFacade(const char* extensions)
    : MaHandler("WebServiceRequestHandlerFacade", extensions, 0x5B3) {}

WebServiceRequestHandlerFacade::~WebServiceRequestHandlerFacade() = default;

// An empty first segment is never looked up, and the alias is tried only if no service has the
// name. Errors of the lookups stay in the local status and simply count as not found.
bool NamesLoadedService(ServiceManager& manager, const char* uri) {
  const std::string_view first = SplitServiceUrl(uri).serviceName;
  const hj::brx::WString name(first.data(), static_cast<uint32_t>(first.size()));
  hj::brx::StatusChain status;
  return !name.IsEmpty() && (manager.GetWebServiceByName(name, status) != nullptr ||
                             manager.GetWebServiceByAlias(name, status) != nullptr);
}

int WebServiceRequestHandlerFacade::setup(MaRequest* rq) {
  RoutingTemplate::HTTPMethod method;
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  if (manager == nullptr || !HttpMethodFromFlags(rq->getMethodFlags(), method)) return 0;
  if (SetupHandlers(rq, *manager, method) != 0) return 1;
  // Reached whenever SetupHandlers gave 0, so a failed allocation or an unsuitable service type
  // under a loaded service's name also ends in the 404 of run.
  notFound_ = NamesLoadedService(*manager, rq->getUri());
  return notFound_ ? 1 : 0;
}

int WebServiceRequestHandlerFacade::SetupHandlers(MaRequest* rq, ServiceManager& manager,
                                                  RoutingTemplate::HTTPMethod method) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestFacade, kFunction);
  uint32_t handle = 0;
  hj::brx::WString name;
  ServiceType type = kServiceInvalid;
  RoutingTemplate::Type kind = RoutingTemplate::kNoMatch;
  hj::brx::StatusChain status;
  // Held by a smart pointer from the start, so the returns below that do not hand the copy on
  // delete it.
  std::unique_ptr<belmix::TavInfo> clone(
      manager.MatchRequestAndFindTav(rq->getUri(), method, handle, name, type, kind, status));
  // Stored before the checks that can still fail. A declined request may therefore carry a mode
  // without a handler, which is why run tests both.
  mode_ = static_cast<Mode>(kind);
  if (handle == 0) {
    scope.Error("Could not find web service for HTTP request;uri=[%s]]", rq->getUri());
    return 0;
  }
  // The service may have been unloaded since the match, so the pointer can be null. A static
  // document is then declined, while a web method still gets its handler and RunWebMethod deals
  // with the absent service.
  service_ = manager.ShareWebServiceByHandle(handle);
  if (service_) {
    rq->setVar(MA_VAR_GLOBAL,
               hj::brx::NString(belmix::WebServiceConstants::kServiceNameVariable).c_str(),
               hj::brx::NString(name).c_str());
    rq->setVar(MA_VAR_GLOBAL,
               hj::brx::NString(belmix::WebServiceConstants::kServicePathVariable).c_str(),
               hj::brx::NString(service_->getServicePath()).c_str());
  }
  if (mode_ == kStaticDocument) return service_ ? SetupStaticDocument(rq, *service_, handle) : 0;
  if (mode_ == kWebMethod && clone && !status.IsError())
    return SetupWebMethod(rq, std::move(clone), type, handle);
  scope.Error("Could not find web service Tav for HTTP request;uri=[%s]]", rq->getUri());
  return 0;
}

// Settles the file name only; the document is opened later, in the handler's run. A refused path
// still returns 1 and still gets a handler, because that handler is what sends the 404.
int WebServiceRequestHandlerFacade::SetupStaticDocument(MaRequest* rq, const WebService& service,
                                                        uint32_t handle) {
  using hj::brx::osdep::JoinConfined;
  const hj::brx::WString directory = service.getServicePath();
  hj::brx::osdep::ConfinedJoin joined =
      JoinConfined(directory, hj::brx::WString(DocumentPathOf(rq->getUri())));
  // A URL that reaches a directory means the service's default document in it. The second join is
  // confined as well, this time to that directory.
  if (!joined.IsRefused() && hj::brx::osdep::IsDirectory(joined.path)) {
    joined = JoinConfined(joined.path, service.getDefaultStaticDocumentName());
  }
  if (joined.IsRefused()) {
    // Outside the service's directory: answered like a missing document.
    hj::traceengine::TraceError(Logger(), kFunction, "Static document refused (%s);uri=[%s]",
                                hj::brx::osdep::DescribeRefusal(joined.refusal), rq->getUri());
    // The empty name makes the static handler answer 404, so the client cannot tell a refused path
    // from a missing file. The reason is written to the log alone.
    rq->setFileName("");
  } else if (!service.PublishesDocument(joined.path)) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "Static document refused (not published);uri=[%s]", rq->getUri());
    rq->setFileName("");
  } else if (hj::brx::osdep::IsDirectory(joined.path)) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "Could not find static document for HTTP request;uri=[%s]]",
                                rq->getUri());
  } else {
    const hj::brx::NString path(joined.path);
    rq->setFileName(path.c_str());
    HJ_TRACE(Logger(), kTagStaticDocument, kFunction,
             "Static document for HTTP request;uri=[%s]: [%s]", rq->getUri(), path.c_str());
  }
  static_.reset(new (std::nothrow) StaticResourceRequestHandler(getExtensions(), handle));
  if (!static_) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "setup(): Failed to allocate StaticResourceRequestHandler");
    return 0;
  }
  return 1;
}

int WebServiceRequestHandlerFacade::SetupWebMethod(MaRequest*,
                                                   std::unique_ptr<belmix::TavInfo> clone,
                                                   uint32_t serviceType, uint32_t handle) {
  // Other service types have no web method handler here; the 0 sends setup on to its not-found
  // test.
  if (serviceType != kServiceZorvRest && serviceType != kServiceCRest) return 0;
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  // The manager needs no test at this point, as setup declines the request when there is none.
  webMethod_.reset(new (std::nothrow) WebServiceRequestHandler(getExtensions(), handle, clone.get(),
                                                               manager->getTempFolder()));
  if (!webMethod_) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "setup(): Failed to allocate WebServiceRequestHandler");
    return 0;
  }
  // Released only once the handler exists. If the allocation gives null, the constructor has not
  // run and the smart pointer still deletes the copy.
  clone.release();  // the handler owns it now
  return 1;
}

int WebServiceRequestHandlerFacade::run(MaRequest* rq) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestFacade,
                                            "WebServiceRequestHandlerFacade::run");
  // Tested before the mode, which may already name a web method or a document although setup found
  // nothing to serve it.
  if (notFound_) {
    rq->requestError(404, "Not Found");
    rq->finishRequest(false);
    return 1;
  }
  if (mode_ == kStaticDocument && static_) return static_->run(rq);
  if (mode_ == kWebMethod && webMethod_) return RunWebMethod(rq);
  // Reached when the mode has no matching handler, so the client still gets an answer.
  rq->requestError(500, "Internal Server Error");
  rq->finishRequest(true);
  return 1;
}

// Counted from before the body is read, since a slow body holds the worker too.
int WebServiceRequestHandlerFacade::RunWebMethod(MaRequest* rq) {
  if (!service_) return webMethod_->run(rq);  // gone: the run fails at once
  const int32_t share = WorkerShare(rq->getHost()->getLimits()->maxThreads,
                                    GetFrontendRuntime().workerPercentPerService);
  // Does not wait for a free worker. Waiting would occupy the very thread that the share is meant
  // to keep for other services, so the request is answered with 503 at once.
  if (!service_->TryHoldRequestWorker(share)) {
    HJ_TRACE(Logger(), kTagRequestFacade, "WebServiceRequestHandlerFacade::run",
             "Service holds its share of %d workers;uri=[%s]", static_cast<int>(share),
             rq->getUri());
    rq->requestError(503, "Service Unavailable");
    rq->finishRequest(false);
    return 1;
  }
  // Made only after the hold succeeded, so a request refused above gives nothing back. Its
  // destructor runs after the handler's run has ended, which keeps the worker counted for the
  // whole call.
  struct Held {  // also when the run throws
    WebService& service;
    ~Held() { service.ReleaseRequestWorker(); }
  } held{*service_};
  return webMethod_->run(rq);
}

int32_t WorkerShare(int32_t hostWorkers, int32_t percent) {
  // The product is formed in 64 bits so that a large worker count cannot overflow, and the
  // division rounds down: 30 workers at 25 percent give 7. A percentage of 150 counts as 100.
  const int64_t share = static_cast<int64_t>(hostWorkers) * std::min<int32_t>(percent, 100) / 100;
  // With 8 workers at 5 percent the division gives 0; the lower bound of 1 keeps such a service
  // reachable.
  return static_cast<int32_t>(std::max<int64_t>(share, 1));
}

// Passes the call to the handler setup made: the static one refuses the body with 501, the web
// method one only traces, since it pulls the body in its run. Without a handler, as for a
// not-found request, the result is 0 and the answer is left to run.
int WebServiceRequestHandlerFacade::postData(MaRequest* rq, char* data, int length) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestFacade,
                                            "WebServiceRequestHandlerFacade::postData");
  if (mode_ == kStaticDocument) return static_ ? static_->postData(rq, data, length) : 0;
  return webMethod_ ? webMethod_->postData(rq, data, length) : 0;
}

}  // namespace tarvel
