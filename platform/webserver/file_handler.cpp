// The host's file handler.
#include "file_handler.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "percent_decoding.h"

#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace webserver {

namespace {

// The answer when a document could not be opened (errno): missing or forbidden is
// 404; a lack of descriptors or memory is the server's passing trouble (503);
// anything else is its fault (500), never a "not found" that clients keep.
int OpenFailureStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENODEV:
    case ENXIO: return 404;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EAGAIN: return 503;
    default: return 500;
  }
}

// The directory's own URL with a slash: from the normalised path, re-escaped, so it
// names this host and no other ("//host" cannot come out of a normalised path).
std::string DirectoryLocation(MaRequest& request) {
  std::string location = PercentEncodePath(request.getUri()) + "/";
  const std::string query = request.getQueryString();
  if (!query.empty()) location += "?" + query;
  return location;
}

// If-None-Match decides when present (If-Modified-Since is then ignored); a range
// does not change that the client's copy is current.
bool ClientCopyIsCurrent(MaRequest& request) {
  if (!(request.getFlags() & MA_REQ_CONDITIONAL)) return false;
  const MaRequestMatch& match = *request.getRequestMatch();
  if (match.isPresent()) return match.matches(request.getEtag());
  const MaRequestModified& modified = *request.getRequestModified();
  return modified.isPresent() && modified.matches(request.getFileInfo()->mtime);
}

// Sends the request's open document: 304 when the client's copy is current,
// otherwise the document (or the range it asked for) with code 200.
void SendDocument(MaRequest& request) {
  request.insertDataStream(request.getDocBuf());  // a size of 0 sends the whole document
  request.setResponseCode(ClientCopyIsCurrent(request) ? 304 : 200);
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
    int error = errno;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string uri = rq->getUri();
      if (uri.empty() || uri.back() != '/') {
        rq->redirect(301, DirectoryLocation(*rq).c_str());
        rq->finishRequest(false);
        return 1;
      }
      path += rq->getHost()->getDirectoryIndex();
      error = rq->openDoc(path.c_str()) < 0 ? errno : 0;
    }
    if (error != 0) {
      const int status = OpenFailureStatus(error);
      if (status == 404) {
        rq->requestError(404, "The document %s was not found.", rq->getUri());
      } else {
        rq->requestError(status, "The document %s cannot be opened now.", rq->getUri());
      }
      rq->finishRequest(false);
      return 1;
    }
  }
  incrementHitCount();
  SendDocument(*rq);
  return 1;
}

}  // namespace webserver
