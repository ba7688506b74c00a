// One started auxiliary Tav: an engine reference held for the service's
// lifetime and the thread the Tav runs on. Start requests a run, Stop asks
// a running Tav to end through its "Stop" input (or aborts it without one),
// Abort ends the run and the thread. Owned by the Tav's manager, which calls
// Start, Stop and Abort from administration threads; RunTav and PrepareRun
// run on the Tav's own thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/kr_cint_table.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"

namespace belmix {
class TavInfo;
}

namespace tarvel {

class AUXTavThread;
class I_AppRef;
class I_TavRef;
struct TavEnvironment;

class AUXTavInstance {
 public:
  // Opens the Tav (with the Tav password, parameter block fetched), finds its
  // "Stop" input (any case; none is allowed) and starts the thread.
  AUXTavInstance(uint32_t serviceHandle, I_AppRef* appRef, belmix::TavInfo* tavInfo,
                 const TavEnvironment& environment, hj::brx::StatusChain& status,
                 uint32_t wakeTimeoutMs = 10000);
  // Aborts a run, ends and joins the thread, releases the reference.
  virtual ~AUXTavInstance();
  AUXTavInstance(const AUXTavInstance&) = delete;
  AUXTavInstance& operator=(const AUXTavInstance&) = delete;

  // Requests one run. A request while the Tav runs is lost; one after a
  // stop request, while the run is ending, starts the next run.
  void StartTav(hj::brx::StatusChain& status);
  // A running Tav: 1 into "Stop" (or the abort when it has none). A run that
  // was requested but has not begun is cancelled. Otherwise nothing.
  void StopTav(hj::brx::StatusChain& status);
  // A Tav in a run (also one asked to stop): aborts it and waits until its
  // thread has ended. A requested run is cancelled. Otherwise nothing, and
  // no wait.
  void AbortTav(hj::brx::StatusChain& status);
  // Whether the thread has ended (after an abort): such an instance runs
  // nothing again, and its manager makes a new one.
  bool HasEnded();
  // The engine's abort for a running Tav whose "Stop" cannot be written.
  void AbortTavWhenStopFails(hj::brx::StatusChain& status);

  // On the thread: one run, counted and reported as a call.
  void RunTav(hj::brx::StatusChain& status);
  // On the thread, under the state lock, before each run: "Stop" back to 0,
  // so that a Tav stopped before runs again when started again.
  void PrepareRun();

  AUXTavThread* ThreadForTest() { return pThread_.get(); }

 private:
  bool WriteStop(bool on);
  void SendAbort();

  uint32_t serviceHandle_;
  belmix::TavInfo* tavInfo_;
  const TavEnvironment& environment_;
  hj::brx::RefPtr<I_TavRef> pTavRef_;
  KRRefId tavRefId_ = 0;
  const KRCIntTable* table_ = nullptr;
  // The "Stop" input's slot in the Tav's data and its numeric kind, fetched
  // once, so that a stop from another thread never uses the reference object.
  void* stopData_ = nullptr;
  int32_t stopKind_ = KR_KIND_NOT_NUMERIC;
  std::unique_ptr<AUXTavThread> pThread_;
};

}  // namespace tarvel
