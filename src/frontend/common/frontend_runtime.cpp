// The front end's process-wide objects.
#include "frontend/common/frontend_runtime.h"

namespace tarvel {

FrontendRuntime& GetFrontendRuntime() {
  static FrontendRuntime runtime;
  return runtime;
}

}  // namespace tarvel
