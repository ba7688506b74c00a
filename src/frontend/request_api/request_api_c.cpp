// The request API's C family: NUL-terminated texts in, caller buffers and the
// exported lists out, for the libraries of C_REST services.
#include <cstring>

#include "frontend/handlers/escape_http_url.h"
#include "frontend/request_api/esp_script.h"
#include "frontend/common/frontend_status.h"
#include "frontend/request_api/key_value_pair_list.h"
#include "frontend/request_api/request_api.h"
#include "frontend/request_api/request_api_call.h"
#include "frontend/request_api/request_api_sessions.h"
#include "frontend/sessions/request_session.h"
#include "frontend/request_api/request_variables.h"
#include "frontend/request_api/uploaded_files_list.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_url.h"

using tarvel::CopyToBuffer;
using tarvel::RequestApiCall;
using tarvel::TextPairs;
using tarvel::WebServiceRequestHandler;

namespace {

// Hands the gathered pairs to the caller's list in the order the reader found them. The loop does
// not look at the status between pairs: insert is given whatever the reader or an earlier insert
// left there, and that status is the export's answer.
int32_t AppendPairs(RequestApiCall& call, const TextPairs& pairs, KeyValuePairList* list) {
  for (const auto& [name, value] : pairs) list->insert(name.c_str(), value.c_str(), call.status);
  return call.Result();
}

// A named read into the caller's buffer.
template <typename Read>
int32_t ReadNamed(const char* function, uint32_t requestId, const char* name, char* buffer,
                  uint32_t* length, Read read) {
  // The request is looked up before the arguments are checked, so an unknown id answers -67301
  // even when name is null as well. buffer is left out of the check on purpose of size queries:
  // CopyToBuffer accepts a null one and still reports the size.
  RequestApiCall call(tarvel::kTagCRequestApi, function);
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr || !call.Require(name != nullptr && length != nullptr))
    return call.Result();
  std::string value;
  // A reader that answers false leaves buffer and *length as the caller set them, so *length holds
  // a size only after a read that found a value.
  if (read(call, *handler, name, value)) CopyToBuffer(value, buffer, length, call.status);
  return call.Result();
}

}  // namespace

extern "C" {

// data is passed on with its length and is not measured as text here, so it needs no terminating
// zero for this function's sake.
int32_t WriteOutput_C_REST_HJ_KRWS_(uint32_t requestId, const char* data, uint32_t length) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::WriteOutput_C_REST_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->writeOutput(data, length, call.status);
  return call.Result();
}

int32_t CreateSession_C_REST_HJ_KRWS_(uint32_t requestId, uint32_t timeoutMs,
                                      uint32_t* cookieLength, char* cookie) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::CreateSession_C_REST_HJ_KRWS_");
  // The quota comes first. When it is missing the status is already an error, Find then returns
  // null at once, and the caller gets -67150 whether or not the request id is live.
  tarvel::SessionManager* sessions = call.Sessions();
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (sessions == nullptr || handler == nullptr) return call.Result();
  std::string line;
  // A null cookie is allowed: the session is made and just its cookie line is not returned. With a
  // buffer that is too small the session stays made too; the call answers 67201, *cookieLength
  // tells the size needed, and GetSessionIDCookie_C_REST_HJ_KRWS_ can fetch the line.
  if (tarvel::CreateRequestSession(*handler, *sessions, timeoutMs, line, call.status) &&
      cookie != nullptr) {
    CopyToBuffer(line, cookie, cookieLength, call.status);
  }
  return call.Result();
}

int32_t ReadRequestVariable_C_REST_HJ_KRWS_(uint32_t requestId, const char* name, char* buffer,
                                            uint32_t* length) {
  // A caller can ask twice. For a value of 5 characters, a first call with *length 0 answers 67201
  // and sets *length to 6; a second call with 6 copies the text and its zero.
  return ReadNamed(
      "RequestAPI::ReadRequestVariable_C_REST_HJ_KRWS_", requestId, name, buffer, length,
      [](RequestApiCall& call, WebServiceRequestHandler& handler, const char* text,
         std::string& value) {
        return tarvel::ReadRequestVariable(handler.getRequest(), text, value, call.status);
      });
}

int32_t ReadAllRequestVariables_C_REST_HJ_KRWS_(uint32_t requestId, KeyValuePairList* list) {
  RequestApiCall call(tarvel::kTagCRequestApi,
                      "RequestAPI::ReadAllRequestVariables_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  // A missing list is an error here and in ReadAllSessionVariables_C_REST_HJ_KRWS_, while
  // ReadAllFormData_C_REST_HJ_KRWS_ returns without setting any status for it.
  if (list == nullptr) {
    call.status.SetError(tarvel::kStatusNullList);
    return call.Result();
  }
  // The reader fills a neutral pair vector first and the exported list afterwards, which lets the
  // engine family use the same reader with its own output type.
  TextPairs pairs;
  tarvel::ReadAllRequestVariables(handler->getRequest(), pairs, call.status);
  return AppendPairs(call, pairs, list);
}

int32_t SetHTTPHeader_C_REST_HJ_KRWS_(uint32_t requestId, const char* header) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::SetHTTPHeader_C_REST_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->setHTTPHeader(header, call.status);
  return call.Result();
}

int32_t SetHTTPResponseMimeType_C_REST_HJ_KRWS_(uint32_t requestId, const char* mimeType) {
  RequestApiCall call(tarvel::kTagCRequestApi,
                      "RequestAPI::SetHTTPResponseMimeType_C_REST_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId))
    handler->setHTTPResponseMimeType(mimeType, call.status);
  return call.Result();
}

int32_t SetHTTPRedirect_C_REST_HJ_KRWS_(uint32_t requestId, const char* url, uint32_t length,
                                        uint32_t code) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::SetHTTPRedirect_C_REST_HJ_KRWS_");
  // The null check has to precede the use of handler below; url is not required, and a null one
  // reaches the handler with a count of 0.
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  // The URL is text: a length past its terminating zero is not read.
  const uint32_t bytes = url != nullptr ? static_cast<uint32_t>(strnlen(url, length)) : 0;
  // The handler gets the shorter of the two lengths: "/home" with length 20 is sent as 5 bytes,
  // with length 3 as the 3 bytes "/ho".
  handler->setHTTPRedirect(code, url, bytes, call.status);
  return call.Result();
}

int32_t ReadSessionVariable_C_REST_HJ_KRWS_(uint32_t requestId, const char* name, char* buffer,
                                            uint32_t* length) {
  return ReadNamed(
      "RequestAPI::ReadSessionVariable_C_REST_HJ_KRWS_", requestId, name, buffer, length,
      [](RequestApiCall& call, WebServiceRequestHandler& handler, const char* text,
         std::string& value) {
        // The quota is looked up inside the read, after the handler and the arguments have passed.
        // If it is missing, the status becomes -67150 and the false answer keeps ReadNamed from
        // touching the buffer.
        tarvel::SessionManager* sessions = call.Sessions();
        // A successful read also renews the session's activity in the quota. If that renewal fails
        // the answer is false, and the value is not copied out although it was read.
        return sessions != nullptr &&
               tarvel::ReadRequestSessionVariable(handler, *sessions, text, value, call.status);
      });
}

int32_t ReadAllSessionVariables_C_REST_HJ_KRWS_(uint32_t requestId, KeyValuePairList* list) {
  RequestApiCall call(tarvel::kTagCRequestApi,
                      "RequestAPI::ReadAllSessionVariables_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr) return call.Result();
  if (list == nullptr) {
    call.status.SetError(tarvel::kStatusNullList);
    return call.Result();
  }
  tarvel::SessionManager* sessions = call.Sessions();
  if (sessions == nullptr) return call.Result();
  TextPairs pairs;
  // The false is renewAccess: this family does not ask the session to renew access while reading,
  // whereas the engine export passes true. The quota's own record of activity is renewed in both
  // cases when the read succeeds.
  tarvel::ReadAllRequestSessionVariables(*handler, *sessions, false, pairs, call.status);
  return AppendPairs(call, pairs, list);
}

int32_t WriteSessionVariable_C_REST_HJ_KRWS_(uint32_t requestId, const char* name,
                                             const char* value, uint32_t* written) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::WriteSessionVariable_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  // written is required before anything is stored. It is then zeroed ahead of the quota lookup, so
  // each later return that made no write leaves 0 behind.
  if (handler == nullptr || !call.Require(written != nullptr)) return call.Result();
  *written = 0;
  tarvel::SessionManager* sessions = call.Sessions();
  if (sessions == nullptr) return call.Result();
  bool made = false;
  // The empty braces are the callback for the old value, which this family does not return. The
  // function's own answer is dropped as well; made is what counts. It turns true once the value is
  // stored and stays true if the usage update after it fails.
  tarvel::WriteRequestSessionVariable(*handler, *sessions, name, value, {}, made, call.status);
  *written = made ? 1 : 0;  // a refused write must be told apart from a made one
  return call.Result();
}

int32_t DeleteSessionVariable_C_REST_HJ_KRWS_(uint32_t requestId, const char* name) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::DeleteSessionVariable_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  // This runs even after a failed Find, but Sessions returns null without changing an existing
  // error, so the first failure is the one reported.
  tarvel::SessionManager* sessions = call.Sessions();
  if (handler != nullptr && sessions != nullptr) {
    tarvel::DeleteRequestSessionVariable(*handler, *sessions, name, call.status);
  }
  return call.Result();
}

int32_t ReadPostData_C_REST_HJ_KRWS_(uint32_t requestId, char* buffer, uint32_t* length) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::ReadPostData_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr || !call.Require(length != nullptr)) return call.Result();
  // An empty body is answered with a warning of its own instead of an empty text. *length becomes
  // 1, the size that a text of 0 characters and its zero would need, and buffer is not written.
  if (handler->getRawPostData().empty()) {
    call.status.SetCode(tarvel::kWarningNoPostData);
    *length = 1;
    return call.Result();
  }
  // The copy goes by the body's size, so zero bytes inside it survive. After success the body's
  // byte count is *length minus 1; strlen on the buffer could stop earlier.
  CopyToBuffer(handler->getRawPostData(), buffer, length, call.status);
  return call.Result();
}

int32_t GetSessionIDCookie_C_REST_HJ_KRWS_(uint32_t requestId, char* buffer, uint32_t* length) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::GetSessionIDCookie_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  // Unlike the named reads, this export requires buffer too. A null one answers 67201 and leaves
  // *length alone, so the size must be asked for with a real buffer and a small *length.
  if (handler == nullptr || !call.Require(buffer != nullptr && length != nullptr))
    return call.Result();
  const std::string line =
      tarvel::RequestSession(handler->getRequest()).getSessionIDCookie(call.status);
  // On an error the line is not a result, so neither buffer nor *length changes.
  if (!call.status.IsError()) CopyToBuffer(line, buffer, length, call.status);
  return call.Result();
}

int32_t EscapeHTTPUrl_C_REST_HJ_KRWS_(const char* input, uint32_t length, char* output) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::EscapeHTTPUrl_C_REST_HJ_KRWS_");
  // Escaping needs no request, hence no lookup. The size of output is not a parameter: the caller
  // must provide room for the escaped text, which can be longer than the input.
  tarvel::EscapeHTTPUrl(input, length, output, call.status);
  return call.Result();
}

int32_t UnescapeHTTPUrl_C_REST_HJ_KRWS_(const char* input, uint32_t length, char* output) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::UnescapeHTTPUrl_C_REST_HJ_KRWS_");
  // A length of 0 is refused with 67201 like a null pointer, so the decoder below gets a positive
  // size.
  if (call.Require(input != nullptr && output != nullptr && length > 0)) {
    // The decoder takes an int, so a length above INT32_MAX is capped before the cast: 3000000000
    // would turn negative and is passed as 2147483647.
    maUrlDecode(output, length > INT32_MAX ? INT32_MAX : static_cast<int>(length), input, true,
                false);
  }
  return call.Result();
}

int32_t SetEspVar_C_REST_HJ_KRWS_(uint32_t requestId, const char* name, const char* value) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::SetEspVar_C_REST_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId)) {
    // name and value go on unchecked; in this family the pointers come straight from the caller,
    // while the engine export has already turned its handles into texts.
    tarvel::SetEspVar(handler->getRequest(), name, value, call.status);
  }
  return call.Result();
}

int32_t RunEspScript_C_REST_HJ_KRWS_(uint32_t requestId, const char* scriptPath) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::RunEspScript_C_REST_HJ_KRWS_");
  if (WebServiceRequestHandler* handler = call.Find(requestId)) {
    // The output mode, service handle and service path are taken from the handler, so a caller
    // chooses the script but not the service it runs for.
    tarvel::RunEspScript(handler->getRequest(), handler->isAutoOutput(),
                         handler->getServiceHandle(), handler->getTavInfo()->getPath(), scriptPath,
                         call.status);
  }
  return call.Result();
}

int32_t ReadFormData_C_REST_HJ_KRWS_(uint32_t requestId, const char* name, char* buffer,
                                     uint32_t* length) {
  return ReadNamed("RequestAPI::ReadFormData_C_REST_HJ_KRWS_", requestId, name, buffer, length,
                   [](RequestApiCall& call, WebServiceRequestHandler& handler, const char* text,
                      std::string& value) {
                     // The lambda differs from the request-variable one in its reader alone; the
                     // checks, the size query and the copy are those of ReadNamed.
                     return tarvel::ReadFormVariable(handler.getRequest(), text, value,
                                                     call.status);
                   });
}

int32_t ReadAllFormData_C_REST_HJ_KRWS_(uint32_t requestId, KeyValuePairList* list) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::ReadAllFormData_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr || list == nullptr) return call.Result();  // no list: nothing to append
  TextPairs pairs;
  tarvel::ReadAllFormVariables(handler->getRequest(), pairs, call.status);
  return AppendPairs(call, pairs, list);
}

int32_t ReadUploadedFilesList_C_REST_HJ_KRWS_(uint32_t requestId, UploadedFilesList** files) {
  RequestApiCall call(tarvel::kTagCRequestApi, "RequestAPI::ReadUploadedFilesList_C_REST_HJ_KRWS_");
  WebServiceRequestHandler* handler = call.Find(requestId);
  if (handler == nullptr || !call.Require(files != nullptr)) return call.Result();
  // The list is an owned object, as the engine export shows by freeing it. Here it passes to the
  // caller through *files, which keeps its old value when the read fails.
  UploadedFilesList* list = tarvel::ReadUploadedFilesList(handler->getRequest(), call.status);
  if (!call.status.IsError()) *files = list;
  return call.Result();
}

}  // extern "C"
