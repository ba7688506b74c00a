// A Tav's own answer.
#include "frontend/handlers/response_output.h"

#include <cstring>
#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/handlers/escape_http_url.h"
#include "frontend/common/frontend_status.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_request.h"

namespace tarvel {
namespace {

// Carries a Tav's output to its request behind two gates: CanWrite for body bytes and
// HeaderSideAllowed for header calls. Body bytes pass through the request's dynamic buffer and
// either wait there for a flush or go out in the same call. Header calls work only until bytes are
// sent or headers suppressed, so they must come before that. Methods taking a status do nothing
// when it already holds an error; finishOutput takes none and still ends the answer after a
// failure.
bool HoldsLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

}  // namespace

void ResponseOutput::writeOutput(const char* data, uint32_t length, hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  if (autoOutput_) {
    status.SetError(kStatusAutomaticOutput);
    return;
  }
  // The web server takes at most 2^31-1 bytes at once; more is refused whole,
  // never cut.
  if (length > static_cast<uint32_t>(INT32_MAX)) {
    // Without this check a length of 2147483648 would turn negative in the cast below, and
    // CanWrite would report it as a missing argument.
    status.SetError(kStatusAllocationFailure);
    return;
  }
  if (buffered_) {
    writeOutputToBuffer(data, static_cast<int32_t>(length), status);
  } else {
    writeOutputToSocket(data, static_cast<int32_t>(length), status);
  }
}

bool ResponseOutput::CanWrite(const char* data, int32_t length,
                              hj::brx::StatusChain& status) const {
  if (status.IsError()) return false;
  if (request_ == nullptr) {
    status.SetError(kStatusNoRequest);
    return false;
  }
  if (data == nullptr || length < 1) {
    status.SetCode(kWarningMissingArgument);
    return false;
  }
  return true;
}

void ResponseOutput::writeOutputToBuffer(const char* data, int32_t length,
                                         hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::writeOutputToBuffer");
  if (!CanWrite(data, length, status)) return;
  // Nothing is sent here: the bytes wait in the buffer for flushOutput or finishOutput, so headers
  // can still be changed after this call.
  request_->insertDataStream(request_->getDynBuf());
  request_->writeBlk(request_->getDynBuf(), data, length);
}

void ResponseOutput::writeOutputToSocket(const char* data, int32_t length,
                                         hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::writeOutputToSocket");
  if (!CanWrite(data, length, status)) return;
  // The send below covers the buffer's whole length, not just this block, so bytes buffered
  // earlier go out too, ahead of the new ones.
  MaDataStream* stream = request_->getDynBuf();
  if (stream == nullptr) return;
  // outputBuffer consumes what it sends, so a streaming Tav's buffer stays small.
  if (request_->writeBlk(stream, data, length) < 0 ||
      request_->outputBuffer(stream, stream->buf.getLength()) < 0) {
    status.SetError(kStatusSendFailed);
  }
}

bool ResponseOutput::WroteOwnBytes() const {
  // Both places count: a buffered Tav may have sent 0 bytes with 12 waiting, while a streaming one
  // may have an empty buffer after sending. Callers must have checked that request_ is set.
  const MaDataStream* buffered = request_->getDynBuf();
  return request_->getBytesWritten() > 0 || (buffered != nullptr && buffered->buf.getLength() > 0);
}

// A Tav without header mode writes its own head. Until it has written
// something, nothing is decided, so a Tav that writes nothing still gets the
// web server's plain answer.
bool ResponseOutput::SuppressHostHeaders() {
  if (headerMode_) return true;
  if (!WroteOwnBytes()) return false;
  // Has to happen before the request is flushed, or the web server's headers could go out ahead of
  // the Tav's own head.
  request_->setFlags(MA_REQ_NO_HEADERS, request_->getFlags() | MA_REQ_NO_HEADERS);
  return true;
}

void ResponseOutput::flushOutput(hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::flushOutput");
  if (status.IsError()) return;
  if (request_ == nullptr) {
    status.SetError(kStatusNoRequest);
    return;
  }
  // When a Tav without header mode has written nothing, the flush is skipped and the status stays
  // unchanged.
  if (SuppressHostHeaders() && request_->flushOutput(true, false) < 0)
    status.SetError(kStatusFlushFailed);
}

void ResponseOutput::flushByOutputMode(hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  // Automatic output is refused before flushOutput looks at the request, so that error wins even
  // when no request is set.
  if (autoOutput_) {
    status.SetError(kStatusAutomaticOutput);
    return;
  }
  flushOutput(status);
}

void ResponseOutput::finishOutput(bool ranSuccessfully) {
  if (request_ == nullptr) return;
  // After a failed run the headers are not suppressed here, so the web server can still put its
  // own on the answer, unless an earlier flush already suppressed them.
  if (ranSuccessfully && !autoOutput_) SuppressHostHeaders();
  // The second argument is true only here; flushOutput passes false because the Tav may still
  // write more.
  request_->flushOutput(true, true);
}

bool ResponseOutput::HeaderSideAllowed(hj::brx::StatusChain& status) {
  if (status.IsError()) return false;
  if (!headerMode_) {
    status.SetError(kStatusNoHeaderMode);
    return false;
  }
  if (request_ == nullptr) {
    status.SetError(kStatusNoRequest);
    return false;
  }
  // Bytes that are only buffered do not count: with 0 sent and 500 waiting, headers may still
  // change.
  if (request_->getBytesWritten() >= 1 || (request_->getFlags() & MA_REQ_NO_HEADERS) != 0) {
    status.SetCode(kWarningHeadersSent);
    return false;
  }
  return true;
}

void ResponseOutput::setHTTPHeader(const char* text, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::setHTTPHeader");
  if (!HeaderSideAllowed(status)) return;
  // The null test must come first, as HoldsLineBreak needs a real string. A header the request
  // refuses ends in the same warning.
  if (text == nullptr || HoldsLineBreak(text) || request_->setHeader(text, false) < 0) {
    status.SetCode(kWarningMissingArgument);
  }
}

void ResponseOutput::setHTTPResponseMimeType(const char* text, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::setHTTPResponseMimeType");
  if (!HeaderSideAllowed(status)) return;
  // A text such as "text/html\r\nX-A: 1" would otherwise add a second header line after the type.
  if (text == nullptr || HoldsLineBreak(text)) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  request_->setResponseMimeType(text);
}

void ResponseOutput::setHTTPResponseCode(uint32_t code, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::setHTTPResponseCode");
  if (!HeaderSideAllowed(status)) return;
  // Only 200 to 599 end an answer: an interim 1xx would leave the client
  // waiting and make it take the next answer on the connection for this one.
  request_->setResponseCode(code >= 200 && code <= 599 ? static_cast<int>(code) : 500);
}

void ResponseOutput::setHTTPRedirect(uint32_t code, const char* url, uint32_t length,
                                     hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::setHTTPRedirect");
  if (!HeaderSideAllowed(status)) return;
  if (url == nullptr || length == 0) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  try {
    // Sized before escaping, because EscapeHTTPUrl is given no capacity to stop at. Running out of
    // memory becomes a status here instead of an exception thrown into the caller.
    redirectBuffer_.resize(EscapedUrlCapacity(length));
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  EscapeHTTPUrl(url, length, redirectBuffer_.data(), status);
  // Redirects only if escaping succeeded. A code above 2147483647 is passed as 0, since the cast
  // would make it negative; other codes go through unchanged, without the 200 to 599 limit of
  // setHTTPResponseCode.
  if (!status.IsError())
    request_->redirect(code > INT32_MAX ? 0 : static_cast<int>(code), redirectBuffer_.data());
}

}  // namespace tarvel
