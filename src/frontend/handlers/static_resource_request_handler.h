// Answers one request for a static document of a service: the file that the
// request facade made the request's file name, served through the web server's
// document stream with conditional requests and byte ranges. Refuses request
// bodies. One per request, owned by the facade.
#pragma once

#include <cstdint>

#include "webserver/ma_handler.h"

namespace tarvel {

class StaticResourceRequestHandler : public MaHandler {
 public:
  StaticResourceRequestHandler(const char* extensions, uint32_t serviceHandle);

  // Never used for this handler: null and 0.
  MaHandler* cloneHandler() override { return nullptr; }
  int matchRequest(MaRequest*, char*, int) override { return 0; }
  int setup(MaRequest*) override { return 0; }
  // 501 "POST not implemented for static resource".
  int postData(MaRequest* rq, char* data, int length) override;
  // 200 with the document (or its range), 304 when unchanged, 404 when it
  // cannot be opened. Returns 1.
  int run(MaRequest* rq) override;

  uint32_t getServiceHandle() const { return serviceHandle_; }

 private:
  const uint32_t serviceHandle_;
};

}  // namespace tarvel
