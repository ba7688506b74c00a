// The answer to a request whose API key was refused: 403 "Access Forbidden",
// with the reason in a "Reason-Phrase:" header when the Tav sends headers. Runs
// on the request's thread; the request belongs to the caller.
#pragma once

#include <string>

class MaRequest;

namespace tarvel {

void AnswerApiKeyRefusal(MaRequest* request, const std::string& reason, bool headerMode);

}  // namespace tarvel
