// Script pages run by a Tav.
#include "frontend/request_api/esp_script.h"

#include <memory>
#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "hj/brx/osdep/confined_path.h"
#include "service_management/service_manager.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/esp.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_string.h"

namespace tarvel {
namespace {

// Lets a unique_ptr own the script request, so that each early return in RunEspScript destroys it.
struct EspRequestDeleter {
  void operator()(EspRequest* request) const { espDestroyRequest(request); }
};

// The page's text, or an empty pointer after setting -67016 or -67004.
std::unique_ptr<char[]> ReadPage(MaRequest* request, const hj::brx::NString& path,
                                 hj::brx::StatusChain& status) {
  // Changes the request's file name to the page's; RunEspScript puts the Tav's path back, also
  // when reading fails.
  request->setFileName(path.c_str());
  if (request->openDoc(path.c_str()) < 0) {
    status.SetError(kStatusTempFileFailure);
    return nullptr;
  }
  request->insertDataStream(request->getDynBuf());
  const int64_t size = request->getFileInfo()->size;
  // The limit keeps both size + 1 and the later cast to int in range; a page of 2147483647 bytes
  // or more is reported like a lack of memory.
  std::unique_ptr<char[]> text(size < INT32_MAX ? new (std::nothrow) char[size + 1] : nullptr);
  if (text == nullptr) {
    status.SetError(kStatusAllocationFailure);
    return nullptr;
  }
  // A short read is a failure, so a page is never run in part.
  if (request->readDoc(text.get(), static_cast<int>(size)) < size) {
    status.SetError(kStatusTempFileFailure);
    return nullptr;
  }
  // espProcessRequest is given no length, so the text has to end with a zero byte.
  text[size] = '\0';
  return text;
}

}  // namespace

// The checks that return early all come before ReadPage, while the request's file name is still
// untouched; from ReadPage on, control must reach the last line, which restores it.
void RunEspScript(MaRequest* request, bool autoOutput, uint32_t serviceHandle,
                  const hj::brx::WString& tavPath, const char* scriptPath,
                  hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::RunEspScript");
  if (status.IsError()) return;
  if (scriptPath == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  if (request == nullptr) {
    status.SetError(kStatusNoRequest);
    return;
  }
  scope.Error("maxScriptSize = %d\n", request->getHost()->getLimits()->maxScriptSize);
  if (autoOutput) {
    status.SetError(kStatusAutomaticOutput);
    return;
  }
  if (request->getHost()->lookupHandler("espHandler") == nullptr) {
    status.SetError(kStatusScriptFailed);
    return;
  }
  const char* uri = request->getUri();
  // Drops one leading slash: "/a/b" becomes "a/b".
  if (*uri == '/') ++uri;
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  // The shared pointer keeps the service object alive until the script is done, even if the
  // manager lets go of it meanwhile.
  std::shared_ptr<WebService> service =
      manager != nullptr ? manager->ShareWebServiceByHandle(serviceHandle) : nullptr;
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  std::unique_ptr<EspRequest, EspRequestDeleter> esp(
      espCreateRequest(request, uri, request->getVariables()));
  if (esp == nullptr) {
    scope.Error("espCreateRequest failed");
    status.SetError(kStatusAllocationFailure);
    return;
  }
  const hj::brx::osdep::ConfinedJoin joined =
      hj::brx::osdep::JoinConfined(service->getServicePath(), hj::brx::WString(scriptPath));
  // The reason for the refusal goes to the trace only; the caller gets the same code as for a
  // missing page.
  if (joined.IsRefused()) {
    scope.Error("script page refused: %s", hj::brx::osdep::DescribeRefusal(joined.refusal));
    status.SetError(kStatusTempFileFailure);
    return;
  }
  const hj::brx::NString path(joined.path);
  std::unique_ptr<char[]> text = ReadPage(request, path, status);
  // When there is no text, ReadPage has already set the error.
  if (text != nullptr) {
    HJ_TRACE_DETAIL(scope, "ESP Exec: Calling espProcessRequest");
    char* message = nullptr;
    if (espProcessRequest(esp.get(), path.c_str(), text.get(), &message) < 0) {
      scope.Error("espProcessRequest reported error: [%s]", message != nullptr ? message : "");
      status.SetError(kStatusScriptFailed);
    }
    // Freed only after the trace has used it, whether or not the page failed.
    mprFree(message);
  }
  request->setFileName(hj::brx::NString(tavPath).c_str());
}

}  // namespace tarvel
