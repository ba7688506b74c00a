// A web-method request that the request API can reach without a server: a
// host's test request, a handler for a Tav with chosen output settings,
// registered under its request id for the fixture's lifetime, and a session
// quota.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/live_handler.h"
#include "frontend/handlers/request_fixture.h"
#include "frontend/sessions/session_manager.h"

namespace tarvel::testing {

class LiveRequestFixture : public RequestFixture {
 protected:
  static constexpr uint32_t kLiveId = 4242;
  static constexpr uint32_t kStaleId = 4243;

  void SetUp() override { GetFrontendRuntime().sessionManager = &sessions_; }
  void TearDown() override {
    live_.reset();
    GetFrontendRuntime() = FrontendRuntime();
  }

  // The request, live under kLiveId, its body read as a run reads it.
  WebServiceRequestHandler& Live(const std::string& method, const std::string& target,
                                 const Fields& fields = {}, const std::string& body = "",
                                 OutputSettings settings = OutputSettings()) {
    live_.reset();  // before the request it reads goes
    MakeRequest(method, target, fields, body);
    live_ = std::make_unique<LiveHandler>(kLiveId, request(), settings);
    if (!body.empty()) {
      request()->setPullPost();
      hj::brx::StatusChain status;
      live_->get().postData(status);
    }
    return live_->get();
  }

  SessionManager sessions_{500, 128, 300};
  std::unique_ptr<LiveHandler> live_;
};

}  // namespace tarvel::testing
