// A trace logger's connection to the trace-engine library "hj_traceengine":
// the loaded library and one reference to its ITraceEngine. The library is
// looked for in the engine's install folder, then by the system's library
// search. Owned by one logger; connected and disconnected by its owner only.
#pragma once

#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "hj_traceengine/i_trace_engine.h"

namespace hj::traceengine {

class TraceEngineLibrary {
 public:
  TraceEngineLibrary() = default;
  ~TraceEngineLibrary() { Disconnect(); }
  TraceEngineLibrary(const TraceEngineLibrary&) = delete;
  TraceEngineLibrary& operator=(const TraceEngineLibrary&) = delete;

  // True when an engine is held afterwards. Never throws: a missing library or
  // export, a failing "GetInterface" or an object of another kind (reported
  // as a release assert) leave it unconnected.
  bool Connect() noexcept;
  // Releases the engine, then unloads the library.
  void Disconnect() noexcept;

  ITraceEngine* Engine() const { return engine_.Get(); }

 private:
  // One attempt with the library at name; its outcome is left in status.
  void TryLoad(const hj::brx::WString& name, hj::brx::StatusChain& status);

  hj::brx::osdep::SharedLibrary library_;
  hj::brx::RefPtr<ITraceEngine> engine_;
};

// The "installDir" value of the key "TraceEngine" below the maker's key in
// HKEY_LOCAL_MACHINE; without it, the maker's 64-bit shared folder joined with
// "TraceEngine". Exceptions other than the foundation's pass.
hj::brx::WString TraceEngineInstallFolder();

}  // namespace hj::traceengine
