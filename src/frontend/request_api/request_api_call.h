// The frame every request-API export runs in: its trace scope, a status chain
// started clean, the lookup of the request's handler (held until the call
// returns) and the check that a session quota exists. One per export call.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/handlers/request_handler_map.h"
#include "hj/brx/status_chain.h"
#include "traceengine/my_trace_logger.h"

namespace tarvel {

class SessionManager;
class WebServiceRequestHandler;

class RequestApiCall {
 public:
  RequestApiCall(uint32_t tag, const char* function);

  // The handler of a live request, or null with -67301.
  WebServiceRequestHandler* Find(uint32_t requestId);
  // The session quota, or null with -67150.
  SessionManager* Sessions();
  // 67201 when argument is false; answers argument.
  bool Require(bool argument);
  int32_t Result() const { return status.code; }

  hj::brx::StatusChain status;
  const hj::traceengine::FunctionTraceScope scope;

 private:
  RequestHandlerUse use_;
};

// The C buffer rule: text and its zero are copied when *length exceeds the
// text's length, else 67201; *length becomes the length plus one either way.
void CopyToBuffer(const std::string& text, char* buffer, uint32_t* length,
                  hj::brx::StatusChain& status);

}  // namespace tarvel
