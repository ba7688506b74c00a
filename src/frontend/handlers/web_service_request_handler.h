// Serves one request for a web-method Tav: gives it a request id, reads its
// body, checks its API key where the route demands one, fills the Tav's input
// terminals, runs the Tav through the service registry and, for automatic
// output, renders the output terminals as the answer. While the Tav runs, the
// request API reaches this object through the request registry. Created by the
// request facade, which owns it; one request; the Tav's engine thread uses it
// while the request thread waits in the Tav call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "execution/tav_calls/tav_call_abort.h"
#include "frontend/handlers/request_body_reader.h"
#include "frontend/sessions/request_session_use.h"
#include "frontend/handlers/response_output.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/values/tav_info.h"
#include "webserver/ma_handler.h"

namespace tarvel {

class WebServiceRequestHandler : public MaHandler, public ResponseOutput {
 public:
  // Takes the clone. tempFolder: where uploaded files go.
  WebServiceRequestHandler(const char* extensions, uint32_t serviceHandle, belmix::TavInfo* clone,
                           const hj::brx::WString& tempFolder = UploadTempFiles::DefaultFolder());
  ~WebServiceRequestHandler() override;  // deletes the clone and any upload file left

  // The web server must never call these on this handler: an error line, then
  // null or 0.
  MaHandler* cloneHandler() override;
  int matchRequest(MaRequest* rq, char* uri, int uriLen) override;
  int setup(MaRequest* rq) override;
  // Only traces: run pulls the body itself.
  int postData(MaRequest* rq, char* data, int length) override;
  int run(MaRequest* rq) override;  // 1; the answer is in the request

  void postData(hj::brx::StatusChain& status);
  void AutoGenerateOutput(hj::brx::StatusChain& status);
  // The query or form field of that name (letter case ignored), or empty text.
  hj::brx::WString getValueFromURIParams(const hj::brx::WString& name,
                                         hj::brx::StatusChain& status);
  bool CheckAuthenticationSetting(hj::brx::StatusChain& status);
  // The API-key check with the service manager's settings, before the body is
  // used: what the headers decide first, then, for a signature over the body,
  // the whole body read ahead. false with reason when refused, or with an
  // error in status when the body could not be read.
  bool AuthenticatRequest(std::string& reason, hj::brx::StatusChain& status);

  uint32_t getServiceHandle() const { return serviceHandle_; }
  belmix::TavInfo* getTavInfo() const { return tavInfo_.get(); }
  const hj::brx::WString& getPostData() const { return body_.getPostData(); }
  const std::string& getRawPostData() const { return body_.getRawPostData(); }
  // The sessions this request uses while its Tav runs.
  RequestSessionUse& sessionUse() { return sessionUse_; }
  // Whether the body gave at least one upload file a name.
  bool generatedUploadFiles() const {
    return body_.uploads() != nullptr && body_.uploads()->generatedNames() > 0;
  }

  // The request ids start again at 1; for the module's start.
  static void ResetRequestIds();

 private:
  // Steps of run between taking the id and giving it back; false when the
  // answer is an error of the runtime's.
  bool Serve();
  void FillInputs(hj::brx::StatusChain& status);
  bool RunAndAnswer(hj::brx::StatusChain& status);  // false: answered 500
  void Finish(bool answered);                       // the upload files go, the answer ends

  const uint32_t serviceHandle_;
  std::unique_ptr<belmix::TavInfo> tavInfo_;
  uint32_t requestId_ = 0;
  RequestBodyReader body_;
  RequestSessionUse sessionUse_;
  // Ends the Tav call when the client goes away or the host shuts down.
  TavCallAbort abort_;
};

}  // namespace tarvel
