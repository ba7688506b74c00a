/*
 * Finds the engine library, loads it and keeps the one engine reference it hands out. Connect
 * makes up to two attempts through TryLoad, which leaves its outcome in status and fills engine_
 * and library_ together, only on success. Disconnect empties both.
 */
#include "traceengine/trace_engine_library.h"

#include "hj/brx/exception.h"
#include "hj/brx/get_interface_call.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/registry.h"
#include "hj/brx/osdep/known_folders.h"
#include "hj/brx/status_codes.h"

namespace hj::traceengine {

using hj::brx::WString;

WString TraceEngineInstallFolder() {
  try {
    const hj::brx::osdep::RegKey key(hj::brx::osdep::RegKey::kLocalMachine,
                                     WString(L"TraceEngine"));
    return key.GetStringValue(WString(L"installDir"));
  } catch (const hj::brx::exception::Exception&) {
    return hj::brx::osdep::JoinPath(hj::brx::osdep::GetHJSharedDir64(), WString(L"TraceEngine"));
  }
}

bool TraceEngineLibrary::Connect() noexcept {
  try {
    const WString name(kTraceEngineLibraryName);
    hj::brx::StatusChain status;
    // Starting from failure lets an absolute name, which skips the folder attempt, still reach the
    // plain attempt below.
    status.code = hj::brx::kStatusFail;
    if (!hj::brx::osdep::IsAbsolutePath(name.c_str())) {
      TryLoad(hj::brx::osdep::JoinPath(TraceEngineInstallFolder(), name), status);
    }
    if (status.IsError()) {
      status.SetCode(hj::brx::kStatusFail);
      TryLoad(name, status);
    }
    // An object that fails the cast in TryLoad leaves no error in status, so engine_ is tested as
    // well.
    if (status.IsError() || !engine_) Disconnect();
  } catch (...) {
    // Whatever fails here, from the folder lookup on, leaves no engine.
    Disconnect();
  }
  return static_cast<bool>(engine_);
}

void TraceEngineLibrary::TryLoad(const WString& name, hj::brx::StatusChain& status) {
  hj::brx::osdep::SharedLibrary library(name);
  const hj::brx::GetInterfaceCall call(0, status);
  hj::brx::RefPtr<hj::brx::IRefCounted> result;
  call(library, result);
  if (status.IsError() || !result) return;
  auto* engine = dynamic_cast<ITraceEngine*>(result.Get());
  if (engine == nullptr) {
    result.Reset();
    hj::brx::ReportInterfaceNotCastable();
    return;
  }
  // The reference moves from result to engine_ without being released in between.
  result.Detach();
  engine_ = hj::brx::RefPtr<ITraceEngine>::Adopt(engine);
  library_.Swap(library);
}

void TraceEngineLibrary::Disconnect() noexcept {
  // The engine's code lives in the library, so its last call must come before the unload.
  engine_.Reset();
  library_.Unload();
}

}  // namespace hj::traceengine
