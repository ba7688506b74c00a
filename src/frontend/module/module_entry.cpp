// The entry the web server calls when it loads the library as the module
// "DuDare"; built into libDuDare.so only.
#include <new>

#include "frontend/module/web_service_handler_module.h"
#include "webserver/mpr_log.h"

extern "C" MA_API int mprDuDareInit(void* handle) {
  mprLog(3, "In mprDuDareInit()\n");
  int result = 0;
  auto* module = new (std::nothrow) tarvel::WebServiceHandlerModule(handle, result);
  if (module == nullptr) return 1;
  if (result != 0) delete module;
  return result;
}
