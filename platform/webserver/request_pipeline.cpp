// The handler chain of a host.
#include "request_pipeline.h"

#include <cstring>
#include <exception>
#include <memory>

#include "webserver/ma_handler.h"
#include "webserver/mpr_log.h"

namespace webserver {
namespace {

// Offers the request to one clone; true when the clone accepted it.
bool TryHandler(MaHandler& handler, MaRequest& request, RequestChannel& channel) {
  char* uri = request.getUri();
  if (handler.matchRequest(&request, uri, static_cast<int>(std::strlen(uri))) == 0) return false;
  std::unique_ptr<MaHandler> clone(handler.cloneHandler());
  if (!clone) {
    request.requestError(503, "The handler %s is not available.", handler.getName());
    return true;
  }
  if (clone->setup(&request) == 0) return false;
  if (request.getFlags() & (MA_REQ_POST | MA_REQ_OTHER_BODY)) {
    const std::string& received = channel.peekBody();
    clone->postData(&request, const_cast<char*>(received.data()),
                    static_cast<int>(received.size()));
  }
  if (!request.isFinished()) clone->run(&request);
  if (!request.isFinished()) request.finishRequest(false);
  return true;  // the clone goes before the request: its destructor may still use it
}

void AnswerFailure(MaRequest& request, const char* reason) {
  mprLog(1, "hjwebserver: a handler failed: %s\n", reason);
  request.requestError(500, "Internal Server Error");
  request.finishRequest(true);
}

}  // namespace

void RunRequest(MaHost& host, MaRequest& request, RequestChannel& channel) {
  try {
    for (const auto& handler : host.getHandlers()) {
      if (TryHandler(*handler, request, channel)) break;
    }
  } catch (const std::exception& e) {
    AnswerFailure(request, e.what());
  } catch (...) {
    AnswerFailure(request, "unknown exception");
  }
  if (!request.isFinished()) request.finishRequest(false);
}

}  // namespace webserver
