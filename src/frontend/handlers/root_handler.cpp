// The per-host handler.
#include "frontend/handlers/root_handler.h"

#include <new>

#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/http_method.h"
#include "frontend/handlers/web_service_request_handler_facade.h"
#include "service_management/service_manager.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_log.h"

namespace tarvel {

// Ties one web server host to the service manager: setHost registers it and the destructor removes
// it, both doing nothing when the runtime has no manager. matchRequest asks that manager about
// each URI, host name and method, and returns 1 to claim the request or 0 to leave it. Claimed
// requests are worked on by the facades cloneHandler makes, as run, postData and setup do nothing
// here.
RootHandler::RootHandler(const char* extensions) : MaHandler("DuDare", extensions, 0x133) {
  mprLog(3, "In RootHandler::RootHandler()\n");
}

RootHandler::~RootHandler() {
  mprLog(3, "In RootHandler::~RootHandler()\n");
  if (ServiceManager* manager = GetFrontendRuntime().serviceManager)
    manager->RemoveVirtualHost(host_);
}

void RootHandler::setHost(MaHost* host) {
  host_ = host;
  if (ServiceManager* manager = GetFrontendRuntime().serviceManager) manager->AddVirtualHost(host);
}

MaHandler* RootHandler::cloneHandler() {
  mprLog(3, "In cloneHandler::cloneHandler()\n");
  return new (std::nothrow) WebServiceRequestHandlerFacade(getExtensions());
}

int RootHandler::matchRequest(MaRequest* rq, char* uri, int) {
  mprLog(3, "In RootHandler::matchRequest()\n");
  RoutingTemplate::HTTPMethod method;
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  // The method variable has a value only once HttpMethodFromFlags succeeds, so this exit must stay
  // ahead of MatchRequest.
  if (manager == nullptr || !HttpMethodFromFlags(rq->getMethodFlags(), method)) return 0;
  manager->SetWSAliasesOnce();
  // Errors from matching are not reported; only the yes or no counts.
  hj::brx::StatusChain dropped;
  if (manager->MatchRequest(uri, host_ != nullptr ? host_->getName() : nullptr, method, dropped))
    return 1;
  // Left to the web server, such a request would be served from the service's
  // directory through its alias: the runtime answers it instead.
  return NamesLoadedService(*manager, uri) ? 1 : 0;
}

}  // namespace tarvel
