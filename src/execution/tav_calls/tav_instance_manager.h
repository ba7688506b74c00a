// Everything the runtime keeps for one registered Tav of a service: the
// checksum test at registration, the cached reference that keeps the Tav
// loaded, the set of calls running now (so a hard stop can abort them) and,
// for an auxiliary Tav, its AUXTavInstance. Owned by the service's
// TavApplication; RunTav runs on many request threads at once, the other
// operations on administration threads. The lock guards the cache and the
// auxiliary Tav, and calls never take it; the running calls keep locks of
// their own. No lock is held while a Tav runs, except that destruction and
// HammerStop hold the manager's while an auxiliary Tav's thread ends.
#pragma once

#include <cstdint>
#include <memory>

#include "execution/tav_calls/running_calls.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"

namespace belmix {
class TavInfo;
}

namespace tarvel {

class AUXTavInstance;
class I_AppRef;
class I_TavRef;
class TavCallAbort;
class TavInstance;
struct TavEnvironment;

class TavInstanceManager {
 public:
  // The checksum test: opens the Tav (with the Tav password, no parameter
  // block) and compares the engine's checksum with the description's
  // (-67003 when it cannot be opened, -67019 when they differ). Holds one
  // reference on appRef while it lives.
  TavInstanceManager(uint32_t serviceHandle, I_AppRef* appRef, belmix::TavInfo* tavInfo,
                     const TavEnvironment& environment, hj::brx::StatusChain& status);
  // Releases the cache, ends the auxiliary Tav (abort and join).
  ~TavInstanceManager();
  TavInstanceManager(const TavInstanceManager&) = delete;
  TavInstanceManager& operator=(const TavInstanceManager&) = delete;

  // Keeps a reference open so the Tav stays loaded; -67006 when cached already.
  void CacheTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  // -67008 when nothing is cached.
  void FlushTav(hj::brx::StatusChain& status);

  // One synchronous call with the request's description (its own clone):
  // counted as active and reported from begin to end, outputs left in it.
  // abort, when given, can end the call from another thread.
  void RunTav(belmix::TavInfo* request, hj::brx::StatusChain& status,
              TavCallAbort* abort = nullptr);
  // Web method: aborts every running call. Auxiliary: aborts the started
  // Tav and waits until its thread has ended.
  void HammerStop(hj::brx::StatusChain& status);

  // Creates the auxiliary Tav on first use, then requests a run.
  void RunAUXTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void StopAUXTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);

  // Calls inside the engine now.
  size_t RunningCountForTest();

 private:
  void Forget(size_t shard, std::unique_ptr<TavInstance> instance);

  const uint32_t serviceHandle_;
  const hj::brx::RefPtr<I_AppRef> appRef_;
  belmix::TavInfo* const tavInfo_;
  const TavEnvironment& environment_;
  hj::brx::RefPtr<I_TavRef> pCacheTavRef_;
  hj::brx::osdep::CriticalSection lock_;
  RunningCalls running_;
  std::unique_ptr<AUXTavInstance> pAUXTavInstance_;
};

}  // namespace tarvel
