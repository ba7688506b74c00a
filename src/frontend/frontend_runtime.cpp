// The front end's process-wide objects.
#include "frontend/frontend_runtime.h"

namespace tarvel {

FrontendRuntime& GetFrontendRuntime() {
  static FrontendRuntime runtime;
  return runtime;
}

}  // namespace tarvel
