// The C_REST library of the example service "Greeter": its entries are the
// service's name followed by Run, Init, Pause, Resume and Finalize. Run reads
// the field "name" and answers through the runtime's request API, which it
// finds among the process's symbols.
#include <cstdint>
#include <string>

#include "krws/krws_request_api.h"

namespace belmix {
class ITavInfo;
}

#define GREETER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const KRWSRequestApi& Api() {
  static const KRWSRequestApi api = [] {
    KRWSRequestApi found{};
    KRWSLoadRequestApi(&found);
    return found;
  }();
  return api;
}

}  // namespace

GREETER_EXPORT void GreeterRun(belmix::ITavInfo*, uint32_t requestId) {
  const KRWSRequestApi& api = Api();
  if (api.ReadFormData_C_REST_HJ_KRWS_ == nullptr || api.WriteOutput_C_REST_HJ_KRWS_ == nullptr ||
      api.SetHTTPResponseMimeType_C_REST_HJ_KRWS_ == nullptr) {
    return;
  }
  char name[128] = {};
  uint32_t length = sizeof name - 1;
  if (api.ReadFormData_C_REST_HJ_KRWS_(requestId, "name", name, &length) != 0 || name[0] == '\0') {
    std::string("stranger").copy(name, sizeof name - 1);
  }
  const std::string text = "Hello, " + std::string(name) + ", from compiled code.\n";
  api.SetHTTPResponseMimeType_C_REST_HJ_KRWS_(requestId, "text/plain");
  api.WriteOutput_C_REST_HJ_KRWS_(requestId, text.data(), static_cast<uint32_t>(text.size()));
}

GREETER_EXPORT void GreeterInit() {}
GREETER_EXPORT void GreeterPause() {}
GREETER_EXPORT void GreeterResume() {}
GREETER_EXPORT void GreeterFinalize() {}
