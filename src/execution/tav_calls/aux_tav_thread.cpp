#include "execution/tav_calls/aux_tav_thread.h"

#include "execution/tav_calls/aux_tav_instance.h"
#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::StatusChain;
using hj::brx::osdep::ScopedLock;

constexpr const char* kProc = "AUXTavThread::proc";

}  // namespace

AUXTavThread::AUXTavThread(AUXTavInstance* owner, uint32_t wakeTimeoutMs)
    : owner_(owner), wakeTimeoutMs_(wakeTimeoutMs) {}

AUXTavThread::~AUXTavThread() {
  stopThread();
  Join();
}

void AUXTavThread::stopThread() {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagAuxTavThread, "AUXTavThread::stopThread");
  {
    ScopedLock lock(stateLock_);
    shuttingDown_.store(true);
  }
  wake_.Set();
}

uint32_t AUXTavThread::proc() {
  HJ_TRACE(Logger(), kTagAuxTavThreadDetails, kProc, "Started AUXTavThread");
  if (!shuttingDown_.load()) {
    for (;;) {
      StatusChain status;  // each wake and run starts clean
      const bool signalled = WaitForWake(status);
      if (shuttingDown_.load()) {
        HJ_TRACE(Logger(), kTagAuxTavThreadDetails, kProc, "shuttingDown_ now TRUE");
        wake_.Reset();
        break;
      }
      if (!signalled) continue;
      bool shuttingDown = false;
      const int32_t state = TakeWake(&shuttingDown);
      if (shuttingDown) break;
      if (state == kRunRequested) {
        HJ_TRACE(Logger(), kTagAuxTavThreadDetails, kProc, "Calling pAUXTavInstance_->RunTav()");
        owner_->RunTav(status);
        HJ_TRACE(Logger(), kTagAuxTavThreadDetails, kProc, "Called pAUXTavInstance_->RunTav()");
        ScopedLock lock(stateLock_);
        inRun_ = false;
        if (state_ != kRunRequested) state_ = kReturned;  // a start after a stop runs next
      } else if (state == kAborting) {
        HJ_TRACE(Logger(), kTagAuxTavThreadDetails, kProc, "Received KSTATE_ABORTING");
        break;
      }
    }
  }
  HJ_TRACE(Logger(), kTagAuxTavThreadStopped, kProc, "Stopped AUXTavThread");
  stopped_.Set();
  return 0;
}

bool AUXTavThread::WaitForWake(StatusChain& status) {
  try {
    return wake_.Wait(wakeTimeoutMs_);
  } catch (const hj::brx::osdep::OSException&) {
    hj::traceengine::TraceError(Logger(), kProc, "wait: returned exception");
  } catch (...) {
    hj::traceengine::TraceError(Logger(), kProc, "wait: Exception is not explicitly handled.");
  }
  status.SetError(kStatusUnexpected);
  return false;
}

// A run request becomes a run in the same hold of the lock that reads it, so
// a stop or abort either cancels the request first or finds the Tav running.
int32_t AUXTavThread::TakeWake(bool* shuttingDown) {
  ScopedLock lock(stateLock_);
  wake_.Reset();
  const int32_t state = state_;
  // Read under the lock that stopThread sets it under: a wake reset here may
  // have been the stop's own, and must not be waited for again.
  if (shuttingDown_.load()) {
    *shuttingDown = true;
    return state;
  }
  if (state == kRunRequested) {
    state_ = kRunning;
    inRun_ = true;
    owner_->PrepareRun();
  }
  return state;
}

}  // namespace tarvel
