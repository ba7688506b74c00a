// A handler for a web-method Tav, live under its request id in the request
// map for its lifetime: how the request API's exports reach a request. Also
// engine string handles for their text arguments. Free of GoogleTest, so the
// benchmarks and fuzz targets use it as the tests do.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kr_engine_types.h"
#include "frontend/handlers/request_handler_map.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_model/values/tav_info.h"

namespace tarvel::testing {

// An input string handle holding text (bytes as they are).
class TextHandle {
 public:
  explicit TextHandle(const std::string& text) : block_(sizeof(int32_t) + text.size()) {
    const auto count = static_cast<int32_t>(text.size());
    std::memcpy(block_.data(), &count, sizeof count);
    std::memcpy(block_.data() + sizeof count, text.data(), text.size());
    master_ = block_.data();
  }
  const KRHandle* get() const { return &handle_; }

 private:
  std::vector<char> block_;
  void* master_ = nullptr;
  KRHandle handle_ = &master_;
};

struct OutputSettings {
  bool autoOutput = false;
  bool buffered = true;
  bool headerMode = true;
};

class LiveHandler {
 public:
  LiveHandler(uint32_t requestId, MaRequest* request, OutputSettings settings = OutputSettings())
      : requestId_(requestId),
        handler_("", 1,
                 new belmix::TavInfo(L"Tav", L"/srv/svc/tav.tav", belmix::MethodKind::WebMethod,
                                     L"svc", L"", 0, false, false, settings.autoOutput,
                                     belmix::TerminalOutputType::PlainText, settings.buffered,
                                     settings.headerMode),
                 hj::brx::WString(L"/tmp")) {
    handler_.setRequest(request);
    RequestHandlerMap::Instance().InsertForTest(requestId_, &handler_);
  }
  ~LiveHandler() { RequestHandlerMap::Instance().Erase(requestId_); }
  LiveHandler(const LiveHandler&) = delete;
  LiveHandler& operator=(const LiveHandler&) = delete;

  WebServiceRequestHandler& get() { return handler_; }

 private:
  const uint32_t requestId_;
  WebServiceRequestHandler handler_;
};

}  // namespace tarvel::testing
