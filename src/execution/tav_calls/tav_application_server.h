// The runtime's applications in the run-time engine, one per Korlan service
// by service handle: registering services and their Tavs, and dispatching
// calls, auxiliary Tavs and hard stops to the Tav's manager. Owned by the
// service manager. Any thread: a read-mostly lock guards the map only, and
// an application found for a call stays alive until that call is done with
// it through a share of its processor, so calls of one service on many
// threads touch no common cache line here. No lock is held while a Tav runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/spread_share.h"
#include "hj/brx/export.h"
#include "execution/tav_calls/tav_environment.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "traceengine/my_trace_logger.h"

namespace belmix {
class TavInfo;
}

namespace tarvel {

class I_AppRef;
class TavApplication;
class TavCallAbort;

class HJ_EXPORT TavApplicationServer {
 public:
  // hooks: where calls report; both sides must outlive the server.
  TavApplicationServer(const TavCallHooks& hooks, const TavPassword& password,
                       hj::brx::StatusChain& status);
  ~TavApplicationServer();
  TavApplicationServer(const TavApplicationServer&) = delete;
  TavApplicationServer& operator=(const TavApplicationServer&) = delete;

  // Opens the service's engine application (-67007 for a handle registered
  // already). debug has no effect.
  void RegisterService(const hj::brx::WString& name, uint32_t serviceHandle, const char* krVersion,
                       bool debug, hj::brx::StatusChain& status);
  void UnregisterService(uint32_t serviceHandle, hj::brx::StatusChain& status);
  // Registers the Tav (checksum test) and caches it when its description
  // asks to keep it loaded; a failed cache undoes the registration.
  void RegisterTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void UnregisterTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo,
                     hj::brx::StatusChain& status);

  // Runs the Tav synchronously with the request's filled description, whose
  // outputs it fills; abort, when given, can end the call from another thread.
  void RunTav(uint32_t serviceHandle, belmix::TavInfo* request, hj::brx::StatusChain& status,
              TavCallAbort* abort = nullptr);
  // Lent, without a reference; null and -67001 for an unknown handle.
  I_AppRef* GetAppRef(uint32_t serviceHandle, hj::brx::StatusChain& status);
  void RunAUXTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void StopAUXTav(uint32_t serviceHandle, belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  // Aborts every Tav of the service; status is not changed, an unknown handle ignored.
  void HammerStop(uint32_t serviceHandle, hj::brx::StatusChain& status);

  // The service's application, or null.
  std::shared_ptr<TavApplication> FindApplicationForTest(uint32_t serviceHandle);

 private:
  std::shared_ptr<TavApplication> Find(uint32_t serviceHandle);
  // The handle's application; otherwise unknownLine (with the Tav's name and
  // the handle) as the operation's error line, and -67001.
  std::shared_ptr<TavApplication> FindOrReport(uint32_t serviceHandle,
                                               const belmix::TavInfo* tavInfo,
                                               const hj::traceengine::FunctionTraceScope& scope,
                                               const char* unknownLine,
                                               hj::brx::StatusChain& status);
  void cacheTav_(uint32_t serviceHandle, belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void flushTav_(uint32_t serviceHandle, belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);

  const TavEnvironment environment_;
  std::map<uint32_t, hj::brx::SpreadShare<TavApplication>> applications_;
  hj::brx::ReadMostlyLock lock_;
};

// A new server (not a singleton) owned by the caller, with the Tav password
// from the host program's settings; null when memory is short.
HJ_EXPORT TavApplicationServer* getTavApplicationServer(const TavCallHooks& hooks,
                                                        hj::brx::StatusChain& status);

}  // namespace tarvel
