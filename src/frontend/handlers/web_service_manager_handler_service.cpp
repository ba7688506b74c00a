// The handler service.
#include "frontend/handlers/web_service_manager_handler_service.h"

#include <new>

#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "frontend/handlers/root_handler.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_host.h"

namespace tarvel {

// Makes a RootHandler bound to the given host for the web server, after reporting the host's port
// to the runtime's serverPort callback if there is one.
MaHandler* WebServiceManagerHandlerService::newHandler(MaServer*, MaHost* host, char* extensions) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagHandlerService,
                                            "WebServiceManagerHandlerService::newHandler");
  const FrontendRuntime& runtime = GetFrontendRuntime();
  // Without a host there is no port to report, but a handler is still made.
  if (runtime.serverPort && host != nullptr) runtime.serverPort(host->getPort());
  RootHandler* handler = new (std::nothrow) RootHandler(extensions);
  // The plain null return replaces an exception passing into the web server.
  if (handler == nullptr) return nullptr;
  handler->setHost(host);
  return handler;
}

}  // namespace tarvel
