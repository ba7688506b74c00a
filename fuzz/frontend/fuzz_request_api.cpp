// Any texts a C_REST library or a Tav passes to the request API, on a live
// request with a session under the quota: the input is split at NUL bytes
// into a name, a value and a capacity byte, which every text-taking export
// receives (as C text, or as the bytes of an engine string handle). No export
// may crash or write past its buffer; the session's bytes must stay within
// its share.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/common/frontend_runtime.h"
#include "frontend/request_api/key_value_pair_list.h"
#include "frontend/handlers/live_handler.h"
#include "frontend/request_api/request_api.h"
#include "frontend/sessions/session_manager.h"
#include "webserver/ma_for_test.h"

namespace {

constexpr uint32_t kId = 9;

std::string Piece(const uint8_t*& data, size_t& size) {
  const void* end = std::memchr(data, 0, size);
  const size_t length = end != nullptr ? static_cast<const uint8_t*>(end) - data : size;
  std::string piece(reinterpret_cast<const char*>(data), length);
  const size_t used = length < size ? length + 1 : length;
  data += used;
  size -= used;
  return piece;
}

void CallEveryTextExport(const std::string& name, const std::string& value, uint32_t capacity) {
  std::vector<char> buffer(capacity + 1, '\x5a');
  const auto read = [&](auto fn) {
    uint32_t length = capacity;
    fn(kId, name.c_str(), buffer.data(), &length);
    if (buffer[capacity] != '\x5a') std::abort();  // wrote past the capacity it was given
  };
  read(ReadRequestVariable_C_REST_HJ_KRWS_);
  read(ReadFormData_C_REST_HJ_KRWS_);
  read(ReadSessionVariable_C_REST_HJ_KRWS_);
  uint32_t written = 0;
  WriteSessionVariable_C_REST_HJ_KRWS_(kId, name.c_str(), value.c_str(), &written);
  SetHTTPHeader_C_REST_HJ_KRWS_(kId, value.c_str());
  SetHTTPResponseMimeType_C_REST_HJ_KRWS_(kId, value.c_str());
  SetHTTPRedirect_C_REST_HJ_KRWS_(kId, value.c_str(),
                                  static_cast<uint32_t>(value.size()) + capacity, 302);
  SetEspVar_C_REST_HJ_KRWS_(kId, name.c_str(), value.c_str());
  RunEspScript_C_REST_HJ_KRWS_(kId, value.c_str());
  std::vector<char> escaped(3 * value.size() + 1);
  EscapeHTTPUrl_C_REST_HJ_KRWS_(value.data(), static_cast<uint32_t>(value.size()), escaped.data());
  UnescapeHTTPUrl_C_REST_HJ_KRWS_(value.c_str(), capacity, buffer.data());
  const tarvel::testing::TextHandle nameHandle(name), valueHandle(value);
  KRHandle out = nullptr;
  uint32_t existed = 0;
  ReadRequestVariable_HJ_KRWS_(kId, nameHandle.get(), &out);
  WriteSessionVariable_HJ_KRWS_(kId, nameHandle.get(), valueHandle.get(), &out, &existed);
  SetHTTPHeader_HJ_KRWS_(kId, valueHandle.get());
  SetHTTPRedirect_HJ_KRWS_(kId, valueHandle.get(), 302);
  DeleteSessionVariable_C_REST_HJ_KRWS_(kId, name.c_str());
  KeyValuePairList list;
  ReadAllSessionVariables_C_REST_HJ_KRWS_(kId, &list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = Piece(data, size);
  const std::string value = Piece(data, size);
  const uint32_t capacity = size > 0 ? data[0] : 16;
  static std::unique_ptr<MaHost> host = MakeHostForTest();
  MaRequestForTest request(host.get(), "GET", "/svc/run?a=1&b=two");
  tarvel::SessionManager sessions(500, 128, 300);
  tarvel::GetFrontendRuntime().sessionManager = &sessions;
  {
    const tarvel::testing::LiveHandler live(kId, request.request());
    uint32_t length = 0;
    CreateSession_C_REST_HJ_KRWS_(kId, 60000, &length, nullptr);
    CallEveryTextExport(name, value, capacity);
    if (sessions.currentBytes() > 500 || sessions.currentBytes() < 0)
      std::abort();  // the share holds
    DestroySession_HJ_KRWS_(kId);
  }
  if (sessions.currentSessionCount() != 0 || sessions.currentBytes() != 0)
    std::abort();  // released once
  tarvel::GetFrontendRuntime().sessionManager = nullptr;
  return 0;
}
