// What a running Tav writes as its own answer: body bytes (buffered, or sent at
// once), flushes, one header, the MIME type, the response code and a redirect.
// Which of these a Tav may use follows from three settings of its description:
// automatic output, buffered output and header mode. Bound to one request; the
// Tav's engine thread calls it while the request thread waits in the Tav call.
#pragma once

#include <cstdint>
#include <vector>

#include "hj/brx/status_chain.h"

class MaRequest;

namespace tarvel {

class ResponseOutput {
 public:
  ResponseOutput(bool autoOutput, bool buffered, bool headerMode)
      : autoOutput_(autoOutput), buffered_(buffered), headerMode_(headerMode) {}

  void setRequest(MaRequest* request) { request_ = request; }
  MaRequest* getRequest() const { return request_; }
  bool isAutoOutput() const { return autoOutput_; }
  bool hasHeaderMode() const { return headerMode_; }

  // Body output: -67304 for a Tav with automatic output, -67004 for more
  // than 2^31-1 bytes at once; buffered or not as the Tav says.
  void writeOutput(const char* data, uint32_t length, hj::brx::StatusChain& status);
  void writeOutputToBuffer(const char* data, int32_t length, hj::brx::StatusChain& status);
  // Sends at once, and what was sent leaves the request's buffer. -67163 when
  // the connection failed.
  void writeOutputToSocket(const char* data, int32_t length, hj::brx::StatusChain& status);
  // Sends what is buffered; a Tav without header mode gets no headers from the
  // web server (and sends nothing before its first byte). -67157 when the
  // connection failed.
  void flushOutput(hj::brx::StatusChain& status);
  void flushByOutputMode(hj::brx::StatusChain& status);  // -67304 for automatic output first
  // Ends the answer. After a successful run of a Tav that wrote its own
  // output without header mode, the web server adds no headers of its own:
  // the Tav's bytes are the answer. One that wrote nothing gets a plain 200.
  void finishOutput(bool ranSuccessfully);

  // Header side: -67305 without header mode, 67200 once bytes were sent or
  // headers suppressed, 67201 for a missing text or one holding CR or LF.
  // A response code outside 200 to 599 makes the answer 500.
  void setHTTPHeader(const char* text, hj::brx::StatusChain& status);
  void setHTTPResponseMimeType(const char* text, hj::brx::StatusChain& status);
  void setHTTPResponseCode(uint32_t code, hj::brx::StatusChain& status);
  // The URL is escaped with EscapeHTTPUrl into a buffer sized for it.
  void setHTTPRedirect(uint32_t code, const char* url, uint32_t length,
                       hj::brx::StatusChain& status);

 private:
  // The request is there and data holds something; sets the status otherwise.
  bool CanWrite(const char* data, int32_t length, hj::brx::StatusChain& status) const;
  bool HeaderSideAllowed(hj::brx::StatusChain& status);
  bool WroteOwnBytes() const;  // sent, or waiting in the buffer
  // For a Tav without header mode: the web server sends no headers once the
  // Tav has written bytes; false when it has written none (nothing to send).
  bool SuppressHostHeaders();

  const bool autoOutput_;
  const bool buffered_;
  const bool headerMode_;
  MaRequest* request_ = nullptr;
  std::vector<char> redirectBuffer_;
};

}  // namespace tarvel
