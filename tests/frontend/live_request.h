// A web-method request that the request API can reach without a server: a
// host's test request, a handler for a Tav with chosen output settings,
// registered under its request id for the fixture's lifetime, and a session
// quota. Engine string handles for the engine family's text arguments.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/kr_engine_types.h"
#include "frontend/frontend_runtime.h"
#include "frontend/request_fixture.h"
#include "frontend/request_handler_map.h"
#include "frontend/session_manager.h"
#include "frontend/web_service_request_handler.h"
#include "service_model/tav_info.h"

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

class LiveRequestFixture : public RequestFixture {
 protected:
  static constexpr uint32_t kLiveId = 4242;
  static constexpr uint32_t kStaleId = 4243;

  void SetUp() override { GetFrontendRuntime().sessionManager = &sessions_; }
  void TearDown() override {
    if (handler_ != nullptr) RequestHandlerMap::Instance().Erase(kLiveId);
    handler_.reset();
    GetFrontendRuntime() = FrontendRuntime();
  }

  // The request, live under kLiveId, its body read as a run reads it.
  WebServiceRequestHandler& Live(const std::string& method, const std::string& target, const Fields& fields = {},
                                 const std::string& body = "", OutputSettings settings = OutputSettings()) {
    MakeRequest(method, target, fields, body);
    auto* clone = new belmix::TavInfo(L"Tav", L"/srv/svc/tav.tav", belmix::MethodKind::WebMethod, L"svc", L"", 0, false,
                                      false, settings.autoOutput, belmix::TerminalOutputType::PlainText,
                                      settings.buffered, settings.headerMode);
    handler_ = std::make_unique<WebServiceRequestHandler>("", 1, clone, hj::brx::WString(L"/tmp"));
    handler_->setRequest(request());
    if (!body.empty()) {
      request()->setPullPost();
      hj::brx::StatusChain status;
      handler_->postData(status);
    }
    RequestHandlerMap::Instance().Insert(kLiveId, handler_.get());
    return *handler_;
  }

  SessionManager sessions_{500, 128, 300};
  std::unique_ptr<WebServiceRequestHandler> handler_;
};

}  // namespace tarvel::testing
