// The module "DuDare".
#include "frontend/web_service_handler_module.h"

#include <atomic>
#include <new>

#include "frontend/runtime_entry.h"
#include "frontend/web_service_request_handler.h"
#include "webserver/mpr_log.h"

namespace tarvel {
namespace {

std::atomic<bool> g_failHandlerService{false};

// Always logged: the web server then stops its start-up.
void ReportStartFailure(int32_t code) {
  mprLog(0, "DuDare: the runtime did not start (status %d): the trace \"tarvel\" says which step failed\n",
         code);
}

}  // namespace

WebServiceHandlerModule::WebServiceHandlerModule(void* handle, int& result) : MaModule("DuDare", handle) {
  mprLog(3, "In WebServiceHandlerModule()\n");
  hj::brx::StatusChain status;
  InitTarvel(status);
  if (status.IsError()) {
    ReportStartFailure(status.code);
    result = -1;
    return;
  }
  if (!g_failHandlerService.load()) handlerService_.reset(new (std::nothrow) WebServiceManagerHandlerService);
  if (!handlerService_) {
    // Nothing would serve the runtime, and no stop would come to release it.
    ReleaseTarvel();
    result = 1;
    return;
  }
  WebServiceRequestHandler::ResetRequestIds();
  result = 0;
}

WebServiceHandlerModule::~WebServiceHandlerModule() { mprLog(3, "In ~WebServiceHandlerModule()\n"); }

void WebServiceHandlerModule::stop() {
  mprLog(3, "In WebServiceHandlerModule::stop()\n");
  if (!handlerService_) return;
  handlerService_.reset();
  ReleaseTarvel();
}

void WebServiceHandlerModule::FailHandlerServiceForTest(bool fail) { g_failHandlerService.store(fail); }

}  // namespace tarvel
