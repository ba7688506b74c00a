// The module "DuDare".
#include "frontend/module/web_service_handler_module.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "frontend/module/runtime_entry.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/registry_file.h"
#include "webserver/mpr_log.h"

namespace tarvel {
namespace {

std::atomic<bool> g_failHandlerService{false};

// Always logged: the web server then stops its start-up. Without its
// registry file the runtime finds none of its folders, so that comes first.
void ReportStartFailure(int32_t code) {
  const hj::brx::NString registry = hj::brx::osdep::RegistryFile::CurrentPath();
  if (!hj::brx::osdep::IsFile(hj::brx::WString(registry))) {
    const char* named = std::getenv("HJ_REGISTRY_FILE");
    mprLog(0,
           "DuDare: the runtime did not start (status %d): the registry file '%s' %s does not "
           "exist (the environment variable HJ_REGISTRY_FILE names the registry file)\n",
           code, registry.c_str(),
           named != nullptr && named[0] != '\0' ? "named by HJ_REGISTRY_FILE"
                                                : "looked for by default");
    return;
  }
  mprLog(
      0,
      "DuDare: the runtime did not start (status %d): the trace \"tarvel\" says which step failed\n",
      code);
}

}  // namespace

WebServiceHandlerModule::WebServiceHandlerModule(void* handle, int& result)
    : MaModule("DuDare", handle) {
  mprLog(3, "In WebServiceHandlerModule()\n");
  hj::brx::StatusChain status;
  InitTarvel(status);
  if (status.IsError()) {
    ReportStartFailure(status.code);
    result = -1;
    return;
  }
  if (!g_failHandlerService.load())
    handlerService_.reset(new (std::nothrow) WebServiceManagerHandlerService);
  if (!handlerService_) {
    // Nothing would serve the runtime, and no stop would come to release it.
    ReleaseTarvel();
    result = 1;
    return;
  }
  WebServiceRequestHandler::ResetRequestIds();
  result = 0;
}

WebServiceHandlerModule::~WebServiceHandlerModule() {
  mprLog(3, "In ~WebServiceHandlerModule()\n");
}

void WebServiceHandlerModule::stop() {
  mprLog(3, "In WebServiceHandlerModule::stop()\n");
  if (!handlerService_) return;
  handlerService_.reset();
  ReleaseTarvel();
}

void WebServiceHandlerModule::FailHandlerServiceForTest(bool fail) {
  g_failHandlerService.store(fail);
}

}  // namespace tarvel
