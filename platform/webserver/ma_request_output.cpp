// The output calls of the request facade, forwarded to its Response.
#include <cstdarg>
#include <cstdio>

#include "request_body.h"
#include "response.h"
#include "webserver/ma_request.h"

// Forwards a handler's output calls to the request's Response, which does the buffering, header
// and sending work. Data goes in through the stream calls, headers and status through the setters,
// and flushOutput and finishRequest both end in flush. That makes flush the one place where a
// failed request body can replace the handler's answer, so new ways of sending should go through
// it too.
void MaRequest::insertDataStream(MaDataStream* dp) { response_->insert(dp); }

int MaRequest::writeBlk(MaDataStream* dp, const char* buf, int size) {
  return response_->append(dp, buf, size);
}

int MaRequest::outputBuffer(MaDataStream* dp, int size) { return response_->sendNow(dp, size); }

int MaRequest::flushOutput(bool, bool finished) { return flush(finished); }

// A body that failed is answered by the host, whatever the handler made of it.
int MaRequest::flush(bool finished) {
  if (body_->failed() && body_->failureStatus() != 0 && !(flags_ & MA_REQ_NO_HEADERS)) {
    response_->error(body_->failureStatus(), "The request body could not be read.");
    response_->closeAfter();
  }
  return response_->flush(finished);
}

int MaRequest::getBytesWritten() {
  const int64_t written = response_->bytesWritten();
  // Clamps rather than wraps: 3221225472 bytes written are reported as 2147483647.
  return written > INT32_MAX ? INT32_MAX : static_cast<int>(written);
}

int MaRequest::setHeader(const char* text, bool allowMultiple) {
  return text == nullptr ? -1 : response_->setHeader(text, allowMultiple);
}

void MaRequest::setResponseMimeType(const char* mimeType) { response_->setMimeType(mimeType); }

int MaRequest::getResponseCode() { return response_->code(); }

void MaRequest::setResponseCode(int code) { response_->setCode(code); }

void MaRequest::redirect(int code, const char* url) { response_->redirect(code, url); }

void MaRequest::requestError(int code, const char* fmt, ...) {
  char message[1024];
  message[0] = '\0';
  if (fmt != nullptr) {
    va_list args;
    va_start(args, fmt);
    // Text beyond 1023 characters is cut, and a null fmt leaves the message empty.
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
  }
  response_->error(code, message);
}

void MaRequest::finishRequest(bool closeSocket) {
  // The close is requested before the final flush, which finishes the response.
  if (closeSocket) response_->closeAfter();
  flush(true);
}
