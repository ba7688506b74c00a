/*
 * Sets the optional reason header before calling requestError with the 403; an empty reason adds
 * no header, and a null request is ignored.
 */
#include "frontend/api_key/api_key_refusal.h"

#include "webserver/ma_request.h"

namespace tarvel {

void AnswerApiKeyRefusal(MaRequest* request, const std::string& reason, bool headerMode) {
  if (request == nullptr) return;
  if (headerMode && !reason.empty()) request->setHeader(("Reason-Phrase:" + reason).c_str(), false);
  request->requestError(403, "Access Forbidden");
}

}  // namespace tarvel
