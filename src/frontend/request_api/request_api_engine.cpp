// The request API's engine family: values in the engine's string handles and
// arrays, written through the C-interface table of the request's service.
#include <memory>

#include "frontend/request_api/engine_values.h"
#include "frontend/request_api/esp_script.h"
#include "frontend/common/frontend_status.h"
#include "frontend/request_api/request_api.h"
#include "frontend/request_api/request_api_call.h"
#include "frontend/request_api/request_api_sessions.h"
#include "frontend/sessions/request_session.h"
#include "frontend/request_api/request_variables.h"
#include "frontend/request_api/uploaded_files_list.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_model/common/tarvel_logger.h"

using tarvel::EngineValues;
using tarvel::ReadEngineText;
using tarvel::RequestApiCall;
using tarvel::TextPairs;
using tarvel::WebServiceRequestHandler;

namespace {

// One text into an output string of the handler's service.
int32_t AnswerText(RequestApiCall& call, WebServiceRequestHandler& handler, const std::string& text,
                   KRHandle* out) {
  // Output strings belong to a service, so the conversion uses the handle of the one that serves
  // this request. out is passed on unchecked, together with the status so far.
  EngineValues(handler.getServiceHandle()).UserString_ToKR(text, out, call.status);
  return call.Result();
}

int32_t AnswerPairs(RequestApiCall& call, WebServiceRequestHandler& handler, const TextPairs& pairs,
                    KRHandle* pair) {
  // This is reached with an empty vector too, and after a reader that failed; the status goes
  // along, so the conversion sees what happened before it.
  EngineValues(handler.getServiceHandle()).UserPairs_ToKR(pairs, pair, call.status);
  return call.Result();
}

// Every pair a reader finds in the request, into an output pair list.
int32_t ReadAllPairs(const char* function, uint32_t requestId,
                     void (*read)(MaRequest*, TextPairs&, hj::brx::StatusChain&), KRHandle* pair) {
  // Serves the exports that read everything without a session. The readers of request variables
  // and of form data share one signature, so a plain function pointer is enough to choose between
  // them.
  RequestApiCall call(tarvel::kTagRequestApi, function);
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  TextPairs pairs;
  // The reader's answer lies in pairs and the status alone. There is no early return after it;
  // AnswerPairs passes the status on and returns it.
  read(handler->getRequest(), pairs, call.status);
  return AnswerPairs(call, *handler, pairs, pair);
}

// A text-in, text-out read; lookupFirst: the handler is found before the name is checked.
template <typename Read>
int32_t ReadNamed(const char* function, uint32_t requestId, const KRHandle* name, KRHandle* value,
                  bool lookupFirst, Read read) {
  // lookupFirst decides which failure is reported when both the id and the name are bad. With
  // true, Find fails first and the answer is -67301. With false, the name is checked first and the
  // answer is 67201, without a lookup. Changing the flag of an export therefore changes what its
  // callers see.
  RequestApiCall call(tarvel::kTagRequestApi, function);
  std::string text;
  WebServiceRequestHandler* handler = lookupFirst ? call.Find(requestId) : nullptr;
  if (lookupFirst && handler == nullptr) return call.Result();
  if (!call.Require(ReadEngineText(name, text))) return call.Result();
  // The lookup happens here for exports that check the name first. Past this line handler is not
  // null on either path, which the dereference below relies on.
  if (!lookupFirst && (handler = call.Find(requestId)) == nullptr) return call.Result();
  std::string result;
  // A reader that answers false ends the call with its status, and value is left untouched.
  if (!read(call, *handler, text.c_str(), result)) return call.Result();
  return AnswerText(call, *handler, result, value);
}

// An export that hands one input text to an operation of the handler.
template <typename Use>
int32_t UseText(const char* function, uint32_t requestId, const KRHandle* input, Use use) {
  // The input is converted before the request is looked up, so unreadable input with an unknown id
  // answers 67201 and not -67301. text lives in this frame, so the operation may use its
  // characters only while it runs.
  RequestApiCall call(tarvel::kTagRequestApi, function);
  std::string text;
  if (!call.Require(ReadEngineText(input, text))) return call.Result();
  if (WebServiceRequestHandler* handler = call.Find(requestId)) use(*handler, text, call.status);
  return call.Result();
}

}  // namespace

extern "C" {

int32_t CreateSession_HJ_KRWS_(uint32_t requestId, uint32_t timeoutMs, KRHandle* cookie) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::CreateSession_HJ_KRWS_");
  // As in the C family, the quota is asked first: without it Find gives up at once and the answer
  // is -67150, whatever the request id.
  tarvel::SessionManager* sessions = call.Sessions();
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (sessions == nullptr || handler == nullptr) return call.Result();
  std::string line;
  // A null cookie is accepted and means that the caller does not want the line; the session has
  // been made by then. A false answer covers a request that already has a session, in which case
  // the status may carry no error.
  if (!tarvel::CreateRequestSession(*handler, *sessions, timeoutMs, line, call.status) ||
      cookie == nullptr) {
    return call.Result();
  }
  return AnswerText(call, *handler, line, cookie);
}

int32_t WriteOutput_HJ_KRWS_(uint32_t requestId, const KRHandle* data) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::WriteOutput_HJ_KRWS_");
  const char* bytes = nullptr;
  uint32_t count = 0;
  // The output is taken as a pointer with a count, not as a text, so zero bytes in it do not
  // shorten what is written.
  if (!call.Require(tarvel::ReadEngineBytes(data, bytes, count))) return call.Result();
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->writeOutput(bytes, count, call.status);
  return call.Result();
}

int32_t ReadAllRequestVariables_HJ_KRWS_(uint32_t requestId, KRHandle* pair) {
  return ReadAllPairs("KRRequestAPI::ReadAllRequestVariables_HJ_KRWS_", requestId,
                      tarvel::ReadAllRequestVariables, pair);
}

int32_t ReadRequestVariable_HJ_KRWS_(uint32_t requestId, const KRHandle* name, KRHandle* value) {
  // The false makes the name count before the request: a bad name answers 67201 even for an
  // unknown id. The C export of this read looks up the request first.
  return ReadNamed("KRRequestAPI::ReadRequestVariable_HJ_KRWS_", requestId, name, value, false,
                   [](RequestApiCall& call, WebServiceRequestHandler& handler, const char* text,
                      std::string& result) {
                     return tarvel::ReadRequestVariable(handler.getRequest(), text, result,
                                                        call.status);
                   });
}

int32_t SetHTTPHeader_HJ_KRWS_(uint32_t requestId, const KRHandle* header) {
  // The header is converted to a text for the length of the call, and the handler receives it as a
  // NUL-terminated one.
  return UseText("KRRequestAPI::SetHTTPHeader_HJ_KRWS_", requestId, header,
                 [](WebServiceRequestHandler& handler, const std::string& text,
                    hj::brx::StatusChain& status) { handler.setHTTPHeader(text.c_str(), status); });
}

int32_t SetHTTPResponseMimeType_HJ_KRWS_(uint32_t requestId, const KRHandle* mimeType) {
  return UseText(
      "KRRequestAPI::SetHTTPResponseMimeType_HJ_KRWS_", requestId, mimeType,
      [](WebServiceRequestHandler& handler, const std::string& text, hj::brx::StatusChain& status) {
        handler.setHTTPResponseMimeType(text.c_str(), status);
      });
}

int32_t SetHTTPRedirect_HJ_KRWS_(uint32_t requestId, const KRHandle* url, uint32_t code) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::SetHTTPRedirect_HJ_KRWS_");
  const char* bytes = nullptr;
  uint32_t count = 0;
  // The count goes to the handler as it is, without the cut at a terminating zero that the C
  // export makes. A handle of 10 bytes with a zero as its third is passed as 10 here and would be
  // passed as 2 there.
  if (!call.Require(tarvel::ReadEngineBytes(url, bytes, count))) return call.Result();
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->setHTTPRedirect(code, bytes, count, call.status);
  return call.Result();
}

int32_t ReadAllSessionVariables_HJ_KRWS_(uint32_t requestId, KRHandle* pair) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::ReadAllSessionVariables_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  // The output is checked before the quota and before any reading, so a call that could not
  // deliver its pairs does not renew the session either.
  if (pair == nullptr) {
    call.status.SetError(tarvel::kStatusNullList);
    return call.Result();
  }
  tarvel::SessionManager* sessions = call.Sessions();
  if (sessions == nullptr) return call.Result();
  TextPairs pairs;
  // The true asks the session to renew access while its variables are read; the C export passes
  // false.
  tarvel::ReadAllRequestSessionVariables(*handler, *sessions, true, pairs, call.status);
  return AnswerPairs(call, *handler, pairs, pair);
}

int32_t ReadSessionVariable_HJ_KRWS_(uint32_t requestId, const KRHandle* name, KRHandle* value) {
  return ReadNamed("KRRequestAPI::ReadSessionVariable_HJ_KRWS_", requestId, name, value, false,
                   [](RequestApiCall& call, WebServiceRequestHandler& handler, const char* text,
                      std::string& result) {
                     // By this point ReadNamed has accepted the name and found the handler, so a
                     // missing quota is the last of the three failures to be reported. The false
                     // answer leaves the output value alone.
                     tarvel::SessionManager* sessions = call.Sessions();
                     return sessions != nullptr &&
                            tarvel::ReadRequestSessionVariable(handler, *sessions, text, result,
                                                               call.status);
                   });
}

int32_t WriteSessionVariable_HJ_KRWS_(uint32_t requestId, const KRHandle* name,
                                      const KRHandle* value, KRHandle* oldValue,
                                      uint32_t* existed) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::WriteSessionVariable_HJ_KRWS_");
  std::string nameText, valueText;
  // All four arguments are checked before the lookup and before the write, since a value must not
  // be stored when its old value or the existed flag could not be returned. When this fails,
  // *existed is not written, not even with 0.
  if (!call.Require(ReadEngineText(name, nameText) && ReadEngineText(value, valueText) &&
                    oldValue != nullptr && existed != nullptr)) {
    return call.Result();
  }
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  *existed = 0;
  tarvel::SessionManager* sessions = call.Sessions();
  if (sessions == nullptr) return call.Result();
  // Built before the write because the callback below needs it while the write is under way.
  EngineValues values(handler->getServiceHandle());
  // Filled in by the call but not reported. This family returns the write's own answer in
  // *existed, which is 0 for a refused write as well; the C family reports written instead.
  bool written = false;
  *existed = tarvel::WriteRequestSessionVariable(
      *handler, *sessions, nameText.c_str(), valueText.c_str(),
      [&](const std::string& old, hj::brx::StatusChain& status) {
        // The previous value leaves through this callback, from inside the write. oldValue changes
        // only if the callback is run, so it should be read together with *existed.
        values.UserString_ToKR(old, oldValue, status);
      },
      written, call.status);
  return call.Result();
}

int32_t DeleteSessionVariable_HJ_KRWS_(uint32_t requestId, const KRHandle* name) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::DeleteSessionVariable_HJ_KRWS_");
  std::string text;
  // The name is checked first here, whereas the C export passes its name on unchecked after both
  // lookups.
  if (!call.Require(ReadEngineText(name, text))) return call.Result();
  WebServiceRequestHandler* handler = call.Find(requestId);
  tarvel::SessionManager* sessions = call.Sessions();
  // Both pointers are tested together because a failed Find makes Sessions return null too, with
  // the first error kept.
  if (handler != nullptr && sessions != nullptr) {
    tarvel::DeleteRequestSessionVariable(*handler, *sessions, text.c_str(), call.status);
  }
  return call.Result();
}

int32_t ReadPostData_HJ_KRWS_(uint32_t requestId, KRHandle* postData) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::ReadPostData_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  // With no body the answer is the warning, and postData keeps what it held; there is no length to
  // report as in the C export.
  if (handler->getRawPostData().empty()) {
    call.status.SetCode(tarvel::kWarningNoPostData);
    return call.Result();
  }
  // The body is handed over as a std::string, which carries its own size, so no terminating zero
  // decides where it ends on the way to the conversion.
  return AnswerText(call, *handler, handler->getRawPostData(), postData);
}

int32_t GetSessionIDCookie_HJ_KRWS_(uint32_t requestId, KRHandle* cookie) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::GetSessionIDCookie_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  // The cookie is the whole result of this call, so a null handle is refused with 67201.
  // CreateSession_HJ_KRWS_ accepts null, as making the session is its main effect.
  if (handler == nullptr || !call.Require(cookie != nullptr)) return call.Result();
  const std::string line =
      tarvel::RequestSession(handler->getRequest()).getSessionIDCookie(call.status);
  // An error ends the call before the conversion, so cookie is not overwritten with an incomplete
  // line.
  if (call.status.IsError()) return call.Result();
  return AnswerText(call, *handler, line, cookie);
}

int32_t SetEspVar_HJ_KRWS_(uint32_t requestId, const KRHandle* name, const KRHandle* value) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::SetEspVars_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  std::string nameText, valueText;
  // The request is found first, so an unknown id is reported ahead of unreadable texts. The value
  // is not read when the name already failed.
  if (handler == nullptr ||
      !call.Require(ReadEngineText(name, nameText) && ReadEngineText(value, valueText))) {
    return call.Result();
  }
  tarvel::SetEspVar(handler->getRequest(), nameText.c_str(), valueText.c_str(), call.status);
  return call.Result();
}

int32_t RunEspScript_HJ_KRWS_(uint32_t requestId, const KRHandle* scriptPath) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::RunEspScript_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  std::string path;
  // The order is lookup, then path: an unknown id answers -67301 even if the path is unreadable,
  // and the script is not started in either case.
  if (handler == nullptr || !call.Require(ReadEngineText(scriptPath, path))) return call.Result();
  tarvel::RunEspScript(handler->getRequest(), handler->isAutoOutput(), handler->getServiceHandle(),
                       handler->getTavInfo()->getPath(), path.c_str(), call.status);
  return call.Result();
}

int32_t ReadFormData_HJ_KRWS_(uint32_t requestId, const KRHandle* name, KRHandle* value) {
  // The true looks up the request before the name is checked, the reverse of the request and
  // session variable reads in this family. With a null name and an unknown id this export answers
  // -67301, those answer 67201.
  return ReadNamed("KRRequestAPI::ReadFormData_HJ_KRWS_", requestId, name, value, true,
                   [](RequestApiCall& call, WebServiceRequestHandler& handler, const char* text,
                      std::string& result) {
                     return tarvel::ReadFormVariable(handler.getRequest(), text, result,
                                                     call.status);
                   });
}

int32_t ReadAllFormData_HJ_KRWS_(uint32_t requestId, KRHandle* pair) {
  // No session is involved, so neither the quota nor any activity record is touched.
  return ReadAllPairs("KRRequestAPI::ReadAllFormData_HJ_KRWS_", requestId,
                      tarvel::ReadAllFormVariables, pair);
}

int32_t ReadUploadedFilesList_HJ_KRWS_(uint32_t requestId, KRHandle files) {
  RequestApiCall call(tarvel::kTagRequestApi, "KRRequestAPI::ReadUploadedFilesList_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  // When the handler has generated no upload files the call ends with the status as it stands and
  // files unchanged, which callers have to take as an empty list. The C export has no such test.
  if (handler == nullptr || !handler->generatedUploadFiles()) return call.Result();
  // The reader hands over ownership. The list is freed when this function returns, so its contents
  // must be in files by then.
  std::unique_ptr<UploadedFilesList> list(
      tarvel::ReadUploadedFilesList(handler->getRequest(), call.status));
  if (list != nullptr)
    EngineValues(handler->getServiceHandle()).UserFiles_ToKR(*list, files, call.status);
  return call.Result();
}

int32_t FlushOutput_HJ_KRWS_(uint32_t requestId) {
  // This export and the three after it use no engine handles, just numbers. They trace under the C
  // family's tag and the RequestAPI prefix, so their lines are found there and not with the rest
  // of this file.
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::FlushOutput_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->flushByOutputMode(call.status);
  return call.Result();
}

int32_t DestroySession_HJ_KRWS_(uint32_t requestId) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::DestroySession_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId)) {
    // Closing works on the request's session directly. It asks for no quota, so a missing session
    // manager does not make this call fail, and no usage is updated here.
    tarvel::RequestSession(handler->getRequest()).closeSession(call.status);
  }
  return call.Result();
}

int32_t CheckSession_HJ_KRWS_(uint32_t requestId, uint32_t* exists) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::CheckSession_HJ_KRWS_");
  // The flag's address is checked before the request. It is then set to 0 ahead of the lookup, so
  // an unknown id leaves a defined 0 next to the error.
  if (!call.Require(exists != nullptr)) return call.Result();
  *exists = 0;
  if (WebServiceRequestHandler* handler = call.Find(requestId)) {
    // The flag becomes 1 on a true answer alone; the status has to be read with it, since 0 can
    // also follow a failed check.
    if (tarvel::RequestSession(handler->getRequest()).checkSession(call.status)) *exists = 1;
  }
  return call.Result();
}

int32_t SetHTTPResponseCode_HJ_KRWS_(uint32_t requestId, uint32_t code) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::SetHTTPResponseCode_HJ_KRWS_");
  // code is passed on as given; no range is checked at this level.
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->setHTTPResponseCode(code, call.status);
  return call.Result();
}

}  // extern "C"
