// Web-method requests.
#include "frontend/handlers/web_service_request_handler.h"

#include <string>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/api_key/api_key_refusal.h"
#include "frontend/common/frontend_status.h"
#include "frontend/api_key/header_hash_validation.h"
#include "frontend/handlers/http_method.h"
#include "frontend/handlers/request_handler_map.h"
#include "service_management/service_manager.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/rendering/terminal_renderer.h"
#include "service_model/rendering/text_escaping.h"
#include "service_model/common/web_service_constants.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_log.h"

namespace tarvel {
namespace {

// Carries one web-method request from its id to the finished answer. run reserves the id, Serve
// checks the API key, reads the body and publishes the object, and RunAndAnswer fills the input
// terminals, runs the Tav and renders its output. A single status chain passes through these
// steps, and an error in it ends in a 500 answer. Clean-up follows in a fixed order: the registry
// entry goes first, then the session use, then the upload files, and the output is finished last.
bool HasBody(MaRequest* rq) { return (rq->getFlags() & (MA_REQ_POST | MA_REQ_OTHER_BODY)) != 0; }

}  // namespace

// The clone must not be null: the output settings are read from it while the base class is built,
// before tavInfo_ takes ownership of the same pointer.
WebServiceRequestHandler::WebServiceRequestHandler(const char* extensions, uint32_t serviceHandle,
                                                   belmix::TavInfo* clone,
                                                   const hj::brx::WString& tempFolder)
    : MaHandler("WebServiceRequestHandler", extensions, 0x5B3),
      ResponseOutput(clone->getAutoOutput(), clone->getBuffered(), clone->getHeaderMode()),
      serviceHandle_(serviceHandle),
      tavInfo_(clone),
      body_(tempFolder) {}

WebServiceRequestHandler::~WebServiceRequestHandler() = default;

void WebServiceRequestHandler::ResetRequestIds() { RequestHandlerMap::Instance().ResetIds(); }

MaHandler* WebServiceRequestHandler::cloneHandler() {
  hj::traceengine::TraceError(
      Logger(), "WebServiceRequestHandler::cloneHandler",
      "WebServiceRequestHandler::cloneHandler() called! Some error occured!!");
  return nullptr;
}

int WebServiceRequestHandler::matchRequest(MaRequest*, char*, int) {
  hj::traceengine::TraceError(
      Logger(), "WebServiceRequestHandler::matchRequest",
      "WebServiceRequestHandler::matchRequest() called! Some error occured!!");
  return 0;
}

int WebServiceRequestHandler::setup(MaRequest*) {
  mprLog(3, "In WebServiceRequestHandler:setup()\n");
  hj::traceengine::TraceError(Logger(), "WebServiceRequestHandler::setup",
                              "WebServiceRequestHandler::setup() called! Some error occured!!");
  return 0;
}

int WebServiceRequestHandler::postData(MaRequest*, char*, int length) {
  HJ_TRACE(Logger(), kTagRequestHandler, "WebServiceRequestHandler::postData",
           "%d body bytes announced", length);
  return 0;
}

void WebServiceRequestHandler::postData(hj::brx::StatusChain& status) {
  body_.postData(getRequest(), requestId_, status);
}

int WebServiceRequestHandler::run(MaRequest* rq) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::run");
  // The later steps take the request from getRequest, so it has to be set before Serve.
  setRequest(rq);
  RequestHandlerMap& registry = RequestHandlerMap::Instance();
  // This only sets a number aside. The object is tied to it by Publish in Serve, once the key
  // check and the body are done.
  requestId_ = registry.Reserve();
  const bool answered = Serve();
  // Has to come before the two steps below: a request-API call still running could otherwise use
  // sessions or upload files that are being taken away.
  registry.Erase(requestId_);  // waits for request-API calls under way
  sessionUse_.end();
  Finish(answered);
  return 1;
}

// Returns true only when the Tav ran and its output was written. An error answer set here is not
// finished here; run passes the result to Finish, which ends the output in both cases.
bool WebServiceRequestHandler::Serve() {
  hj::brx::StatusChain status;
  MaRequest* rq = getRequest();
  // The key is checked before the body is read, so a refused request stores
  // nothing; only a signature over the body waits for all of it.
  const bool needsKey = CheckAuthenticationSetting(status);
  std::string reason;
  // AuthenticatRequest also returns false when reading the body failed. The test below therefore
  // looks at status again: a refusal is answered with its reason, while an error falls through to
  // the 500.
  const bool refused = !status.IsError() && needsKey && !AuthenticatRequest(reason, status);
  if (refused && !status.IsError()) {
    AnswerApiKeyRefusal(rq, reason, hasHeaderMode());
    return false;
  }
  if (!status.IsError() && HasBody(rq)) {
    rq->setPullPost();
    postData(status);
  }
  // Gathers the errors of the key lookup, the key check and the body reading, so that none of them
  // reaches the Tav.
  if (status.IsError()) {
    rq->requestError(500, "Internal Server Error");
    return false;
  }
  rq->setHeaderFlags(MA_HDR_DONT_CACHE, 0);
  // Must precede the Tav call, because the Tav finds this object through its request id.
  RequestHandlerMap::Instance().Publish(requestId_, this);
  sessionUse_.begin(rq);
  return RunAndAnswer(status);
}

void WebServiceRequestHandler::Finish(bool answered) {
  // No Tav can reach the uploads any more: they go before the client hears
  // the answer.
  body_.DeleteUploads();
  finishOutput(answered);
}

// Works in two stages. Begin judges what the headers alone can decide, so a request that fails
// there costs no reading. Finish then completes the check with the body read ahead, which is
// filled here only if the signature covers the body and the request has one.
bool WebServiceRequestHandler::AuthenticatRequest(std::string& reason,
                                                  hj::brx::StatusChain& status) {
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  const ApiKeySettings settings =
      manager != nullptr ? manager->getApiKeySettings() : ApiKeySettings();
  ApiKeyCheck check;
  if (!check.Begin(getRequest(), settings, reason, status.code)) return false;
  if (check.signsBody() && HasBody(getRequest())) {
    getRequest()->setPullPost();
    body_.ReadAhead(getRequest(), status);
    // reason is not used in this case; the caller recognises the failure by status.
    if (status.IsError()) return false;
  }
  return check.Finish(body_.readAhead(), reason);
}

bool WebServiceRequestHandler::RunAndAnswer(hj::brx::StatusChain& status) {
  FillInputs(status);
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  if (manager == nullptr) {
    status.SetError(kStatusUnknownService);
  } else {
    // The body has been read: from here on the host can tell when the client
    // has gone, and the call then gives its worker back.
    getRequest()->setAbortHandler([this] { abort_.Abort(); });
    manager->RunTav(serviceHandle_, tavInfo_.get(), requestId_, status, &abort_);
    // The lambda holds a bare pointer to this object, so it is removed as soon as the call has
    // returned. Left in place, it could be called after the object is gone.
    getRequest()->setAbortHandler(nullptr);
  }
  if (!status.IsError()) AutoGenerateOutput(status);
  if (!status.IsError()) return true;
  HJ_TRACE(Logger(), kTagRequestHandler, "WebServiceRequestHandler::run", "Error running Tav %s\n",
           hj::brx::NString(tavInfo_->getNameString()).c_str());
  status.SetCode(0);
  // The client gets only this general text; the name of the Tav goes to the trace.
  getRequest()->requestError(500, "Internal Server Error");
  return false;
}

// Walks the terminals of the clone and stops at the first error. A field that is missing and one
// that is sent empty are treated alike: the terminal keeps what the clone already holds.
void WebServiceRequestHandler::FillInputs(hj::brx::StatusChain& status) {
  const hj::brx::WString id(std::to_string(requestId_).c_str());
  for (belmix::TerminalParam* terminal = tavInfo_->getFirstTerminal();
       terminal != nullptr && !status.IsError(); terminal = tavInfo_->getNextTerminal()) {
    if (terminal->IsOutput()) continue;
    // The request id terminal is filled from requestId_ without looking at the form, so a client
    // cannot supply it with a field of that name. In request 12 it receives the text "12".
    const hj::brx::WString value =
        terminal->name() == belmix::WebServiceConstants::kHttpRequestIdTerminal
            ? id
            : getValueFromURIParams(terminal->name(), status);
    if (!value.IsEmpty())
      belmix::TerminalParam::FillParamValue(terminal->getParameter(), value, status);
  }
}

// The first field whose name matches decides. If the form holds both "City" and "city", the one
// enumerated first is taken, and a match that is not a string gives empty text without searching
// further.
hj::brx::WString WebServiceRequestHandler::getValueFromURIParams(const hj::brx::WString& name,
                                                                 hj::brx::StatusChain& status) {
  if (status.IsError() || getRequest() == nullptr || getRequest()->getVariables() == nullptr)
    return {};
  MprVar* form = &getRequest()->getVariables()[MA_VAR_FORM];
  for (MprVar* property = mprGetFirstProperty(form, MPR_ENUM_DATA); property != nullptr;
       property = mprGetNextProperty(form, property, MPR_ENUM_DATA)) {
    if (property->name != nullptr && hj::brx::WString(property->name).CompareNoCase(name) == 0) {
      return property->type == MPR_TYPE_STRING ? hj::brx::WString(property->string)
                                               : hj::brx::WString();
    }
  }
  return {};
}

// False also stands for a status in error, a method the routing does not know and an absent
// service manager, so Serve tests status as well before it goes on.
bool WebServiceRequestHandler::CheckAuthenticationSetting(hj::brx::StatusChain& status) {
  RoutingTemplate::HTTPMethod method;
  if (status.IsError() || !HttpMethodFromFlags(getRequest()->getMethodFlags(), method))
    return false;
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  return manager != nullptr &&
         manager->DoesWebServiceNeedApiKey(serviceHandle_, getRequest()->getUri(), method, status);
}

void WebServiceRequestHandler::AutoGenerateOutput(hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::AutoGenerateOutput");
  MaRequest* rq = getRequest();
  // A response code other than 200, or a Tav without automatic output, leaves the answer as the
  // Tav made it.
  if (status.IsError() || rq == nullptr || rq->getResponseCode() != 200 || !isAutoOutput()) return;
  hj::brx::WString text;
  tavInfo_->GetTerminalModeOutput(text, status);
  if (status.IsError()) return;
  const belmix::TerminalOutputType type = tavInfo_->getOutputType();
  // An output type without a MIME type leaves the one already set on the response.
  if (const char* mime = belmix::MimeTypeFor(type)) rq->setResponseMimeType(mime);
  if (type == belmix::TerminalOutputType::HTML) {
    hj::brx::WString uri(rq->getUri());
    // The URI comes from the client and is placed in the page's heading; unescaped, any markup in
    // it would become part of the page.
    belmix::escapeXMLString(uri);
    using C = belmix::WebServiceConstants;
    text = hj::brx::WString(C::kHtmlOpen) + C::kBodyOpen + C::kH1Open + C::kUrlCaption + uri +
           C::kH1Close + text + C::kBodyClose + C::kHtmlClose;
  }
  // The length must be that of the narrow text, since the conversion can change the number of
  // units.
  const hj::brx::NString narrow(text);
  writeOutputToBuffer(narrow.c_str(), static_cast<int32_t>(narrow.Length()), status);
}

}  // namespace tarvel
