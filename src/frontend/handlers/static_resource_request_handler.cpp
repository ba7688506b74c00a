// Static documents of services.
#include "frontend/handlers/static_resource_request_handler.h"

#include <cstdint>

#include "frontend/common/frontend_status.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_request.h"

namespace tarvel {

// Sends one static document, or the reason why it cannot be sent. The file name must already be
// set on the request when run is called; run opens that file, settles conditional and range
// headers against its time and tag, and then hands the document buffer to the output stream. A
// request body is refused in postData, which finishes the request itself.
StaticResourceRequestHandler::StaticResourceRequestHandler(const char* extensions,
                                                           uint32_t serviceHandle)
    : MaHandler("StaticResourceRequestHandler", extensions, 0x5B3), serviceHandle_(serviceHandle) {}

int StaticResourceRequestHandler::postData(MaRequest* rq, char*, int) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagStaticHandler,
                                            "StaticResourceRequestHandler::postData");
  rq->requestError(501, "POST not implemented for static resource");
  rq->finishRequest(false);
  return 0;
}

int StaticResourceRequestHandler::run(MaRequest* rq) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagStaticHandler,
                                            "StaticResourceRequestHandler::run");
  // A request that was finished earlier must not get a second answer.
  if (rq->isFinished()) return 1;
  const char* fileName = rq->getFileName();
  // The facade sets an empty name for a document it refuses, so such a request ends in the same
  // 404 as a file that fails to open.
  if (fileName == nullptr || *fileName == '\0' || rq->openDoc(fileName) < 0) {
    // The page names what the client asked for, never a path on the server.
    rq->requestError(404, "Can't open: %s", rq->getUri());
    rq->finishRequest(false);
    return 1;
  }
  incrementHitCount();
  const int flags = rq->getFlags();
  const MprFileInfo* info = rq->getFileInfo();
  if ((flags & MA_REQ_CONDITIONAL) != 0) {
    // Both the time and the tag have to match. If either differs, the document counts as changed
    // and is sent.
    const bool unchanged = rq->getRequestModified()->matches(info->mtime) &&
                           rq->getRequestMatch()->matches(rq->getEtag());
    if ((flags & MA_REQ_RANGED) == 0) {
      if (unchanged) {
        rq->setResponseCode(304);
        rq->flushOutput(true, true);
        return 1;
      }
    } else if (!unchanged) {
      // The client's range belongs to an older state of the document, so the range is dropped and
      // the whole document goes out.
      rq->deRangeOutput();
    }
  }
  if ((flags & (MA_REQ_POST | MA_REQ_GET | MA_REQ_HEAD)) != 0) {
    // A document of 2147483647 bytes keeps its own size; one byte more no longer fits an int and
    // is set as 0.
    rq->insertDataStream(rq->getDocBuf());
    // A size of 0 stands for the whole document, which also covers one past 2 GiB.
    rq->getDocBuf()->setSize(info->size <= INT32_MAX ? static_cast<int>(info->size) : 0);
  }
  rq->setResponseCode(200);
  rq->flushOutput(true, true);
  return 1;
}

}  // namespace tarvel
