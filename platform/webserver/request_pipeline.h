// Runs one request through the host's handlers: each is asked matchRequest in
// order, a claiming handler is cloned and set up; the first clone that accepts gets
// postData (when a body is announced) and run, and the request is finished after
// it. The host's file handler is last and takes what nobody else took. A handler
// that throws gets a 500. Stateless; called on a worker thread.
#pragma once

#include "request_channel.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace webserver {

void RunRequest(MaHost& host, MaRequest& request, RequestChannel& channel);

}  // namespace webserver
