// The frame of a request-API call.
#include "frontend/request_api/request_api_call.h"

#include <cstring>

#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

RequestApiCall::RequestApiCall(uint32_t tag, const char* function)
    : scope(Logger(), tag, function) {}

WebServiceRequestHandler* RequestApiCall::Find(uint32_t requestId) {
  // An earlier error stands: after a failed Sessions the lookup is skipped and -67150 remains the
  // result.
  if (status.IsError()) return nullptr;
  // The hold is kept in a member, so the returned pointer is good until this object ends or Find
  // is called again.
  use_ = KRRequestAPI::getWebServiceRequestHandler(requestId, status);
  if (!use_) HJ_TRACE_DETAIL(scope, "RequestHandler not found.\n");
  return use_.get();
}

SessionManager* RequestApiCall::Sessions() {
  if (status.IsError()) return nullptr;
  SessionManager* manager = GetFrontendRuntime().sessionManager;
  if (manager == nullptr) {
    HJ_TRACE_DETAIL(scope, "Session Manager not found.\n");
    status.SetError(kStatusNoSessionManager);
  }
  return manager;
}

bool RequestApiCall::Require(bool argument) {
  // The warning does not replace an error that is already set.
  if (!argument && !status.IsError()) status.SetCode(kWarningMissingArgument);
  return argument;
}

void CopyToBuffer(const std::string& text, char* buffer, uint32_t* length,
                  hj::brx::StatusChain& status) {
  if (length == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  // The comparison is strict to leave room for the zero: "abc" needs *length 4, and with 3 nothing
  // is copied.
  if (buffer != nullptr && *length > text.size()) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
  } else {
    status.SetCode(kWarningMissingArgument);
  }
  *length = text.size() < UINT32_MAX ? static_cast<uint32_t>(text.size() + 1) : UINT32_MAX;
}

}  // namespace tarvel
