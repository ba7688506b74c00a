// The handler service.
#include "frontend/web_service_manager_handler_service.h"

#include <new>

#include "frontend/frontend_runtime.h"
#include "frontend/frontend_status.h"
#include "frontend/root_handler.h"
#include "service_model/tarvel_logger.h"
#include "webserver/ma_host.h"

namespace tarvel {

// Returns a raw pointer that nothing here keeps, or null when the allocation fails.
MaHandler* WebServiceManagerHandlerService::newHandler(MaServer*, MaHost* host, char* extensions) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagHandlerService,
                                            "WebServiceManagerHandlerService::newHandler");
  const FrontendRuntime& runtime = GetFrontendRuntime();
  // The port is passed on before the allocation, so the runtime learns it even when no handler
  // results. A null host skips this step.
  if (runtime.serverPort && host != nullptr) runtime.serverPort(host->getPort());
  RootHandler* handler = new (std::nothrow) RootHandler(extensions);
  if (handler == nullptr) return nullptr;
  handler->setHost(host);
  return handler;
}

}  // namespace tarvel
