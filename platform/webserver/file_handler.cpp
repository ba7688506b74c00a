// The host's file handler.
#include "file_handler.h"

#include <sys/stat.h>

#include <string>

#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace webserver {

namespace {

// Sends the request's open document: 304 when the client's copy is unchanged (and no
// range was asked for), otherwise the document (or its range) with code 200.
void SendDocument(MaRequest& request) {
  const MprFileInfo& info = *request.getFileInfo();
  if (request.getFlags() & MA_REQ_CONDITIONAL) {
    const bool unchanged =
        request.getRequestModified()->matches(info.mtime) && request.getRequestMatch()->matches(request.getEtag());
    if (!(request.getFlags() & MA_REQ_RANGED) && unchanged) {
      request.setResponseCode(304);
      request.insertDataStream(request.getDocBuf());
      request.finishRequest(false);
      return;
    }
    if (!unchanged) request.deRangeOutput();
  }
  request.insertDataStream(request.getDocBuf());  // a size of 0 sends the whole document
  request.setResponseCode(200);
  request.finishRequest(false);
}

}  // namespace

FileHandler::FileHandler() : MaHandler("fileHandler", nullptr, 0) {}

MaHandler* FileHandler::cloneHandler() { return new FileHandler; }

int FileHandler::matchRequest(MaRequest*, char*, int) { return 1; }

int FileHandler::run(MaRequest* rq) {
  const int method = rq->getMethodFlags();
  if (method != MA_METHOD_GET && method != MA_METHOD_HEAD) {
    if (method == 0) {
      rq->requestError(501, "The method %s is not implemented.", rq->getMethod());
    } else {
      rq->setHeader("Allow: GET, HEAD", false);
      rq->requestError(405, "The method %s is not allowed here.", rq->getMethod());
    }
    rq->finishRequest(false);
    return 1;
  }
  std::string path = rq->getFileName();
  if (rq->openDoc(path.c_str()) < 0) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string uri = rq->getUri();
      if (uri.empty() || uri.back() != '/') {
        // The target as received keeps the client's escapes.
        const std::string target = rq->getOriginalUri();
        const size_t query = target.find('?');
        const std::string location =
            query == std::string::npos ? target + "/" : target.substr(0, query) + "/" + target.substr(query);
        rq->redirect(301, location.c_str());
        rq->finishRequest(false);
        return 1;
      }
      path += rq->getHost()->getDirectoryIndex();
    }
    if (rq->openDoc(path.c_str()) < 0) {
      rq->requestError(404, "The document %s was not found.", rq->getUri());
      rq->finishRequest(false);
      return 1;
    }
  }
  incrementHitCount();
  SendDocument(*rq);
  return 1;
}

}  // namespace webserver
