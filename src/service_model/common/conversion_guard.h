// The one mapping of what escapes a value's conversion or rendering to its
// status: running out of memory -67500; any other exception -67502, with an
// error line under the operation's own trace scope. So value operations never
// throw to their callers. Stateless.
#pragma once

#include <exception>
#include <new>

#include "hj/brx/status_chain.h"
#include "service_model/common/service_model_status.h"
#include "traceengine/my_trace_logger.h"

namespace belmix {

template <typename Convert>
void GuardConversion(const hj::traceengine::FunctionTraceScope& scope, hj::brx::StatusChain& status,
                     Convert convert) {
  try {
    convert();
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusModelOutOfMemory);
  } catch (const std::exception&) {
    scope.Error("Exception is not explicitly handled");
    status.SetError(kStatusConversionFailure);
  }
}

}  // namespace belmix
