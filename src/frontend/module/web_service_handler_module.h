// The web server's module "DuDare": made by the entry mprDuDareInit, it starts
// the runtime and owns the handler service; stop releases both. One per
// loaded library, made and stopped on the web server's start-up thread.
#pragma once

#include <memory>

#include "frontend/handlers/web_service_manager_handler_service.h"
#include "webserver/ma_module.h"

namespace tarvel {

class WebServiceHandlerModule : public MaModule {
 public:
  // result: 0 started, -1 the runtime did not start, 1 the handler service
  // could not be made (the runtime is then released again).
  WebServiceHandlerModule(void* handle, int& result);
  ~WebServiceHandlerModule() override;

  void stop() override;

  // Makes the next handler services fail as if memory were short; for tests.
  static void FailHandlerServiceForTest(bool fail);

 private:
  std::unique_ptr<WebServiceManagerHandlerService> handlerService_;
};

}  // namespace tarvel

// The module's entry, called by the web server with the library's handle:
// the module's result, and the module deleted again unless it is 0.
extern "C" MA_API int mprDuDareInit(void* handle);
