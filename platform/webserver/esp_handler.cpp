// The host's script-page handler.
#include "esp_handler.h"

#include <memory>
#include <string>

#include "webserver/esp.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_string.h"

namespace webserver {

// Reads the whole file a request maps to into memory, runs it as a script page and turns failures
// into error answers: 404 when it cannot be opened, 500 for the rest. The run method returns 1 on
// every path, errors included.
EspHandler::EspHandler(const char* extensions) : MaHandler("espHandler", extensions, 0) {}

MaHandler* EspHandler::cloneHandler() { return new EspHandler(getExtensions()); }

int EspHandler::run(MaRequest* rq) {
  if (rq->openDoc(rq->getFileName()) < 0) {
    rq->requestError(404, "The page %s was not found.", rq->getUri());
    return 1;
  }
  const int64_t size = rq->getFileInfo()->size;
  // Checked before the buffer is allocated and before size is narrowed to int.
  if (size > rq->getHost()->getLimits()->maxScriptSize) {
    rq->requestError(500, "The page %s is too large.", rq->getUri());
    return 1;
  }
  std::string page(static_cast<size_t>(size), '\0');
  if (rq->readDoc(page.data(), static_cast<int>(size)) != size) {
    rq->requestError(500, "The page %s could not be read.", rq->getUri());
    return 1;
  }
  // Destroys the EspRequest on every way out of the method.
  std::unique_ptr<EspRequest, void (*)(EspRequest*)> ep(
      espCreateRequest(rq, rq->getUri(), rq->getVariables()), espDestroyRequest);
  rq->insertDataStream(rq->getDynBuf());
  char* error = nullptr;
  if (espProcessRequest(ep.get(), rq->getFileName(), page.c_str(), &error) < 0) {
    rq->requestError(500, "%s", error == nullptr ? "The page failed." : error);
  }
  // Freed only now, since requestError above formats this text.
  mprFree(error);
  incrementHitCount();
  return 1;
}

MaHandler* EspHandlerService::newHandler(MaServer*, MaHost*, char* extensions) {
  return new EspHandler(extensions);
}

}  // namespace webserver
