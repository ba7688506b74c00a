// The thread on which one auxiliary Tav runs: it sleeps on its wake event,
// runs the Tav once for each start request, and ends when it is told to shut
// down or the Tav is aborted. It also holds the Tav's state, which starters,
// stoppers and the thread itself change only under the state lock. Owned by
// the Tav's AUXTavInstance; the destructor joins the thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/event.h"
#include "hj/brx/osdep/thread.h"
#include "hj/brx/status_chain.h"

namespace tarvel {

class AUXTavInstance;

class AUXTavThread : public hj::brx::osdep::Thread {
 public:
  enum State : int32_t {
    kIdle = 1,
    kRunRequested = 2,
    kRunning = 3,
    kReturned = 4,  // after every run, unless a start came after a stop request
    kAborting = 5,
    kStopRequested = 6,
  };
  static constexpr uint32_t kWakeTimeoutMs = 10000;

  explicit AUXTavThread(AUXTavInstance* owner, uint32_t wakeTimeoutMs = kWakeTimeoutMs);
  ~AUXTavThread() override;  // stopThread, then join
  AUXTavThread(const AUXTavThread&) = delete;
  AUXTavThread& operator=(const AUXTavThread&) = delete;

  // Starts the operating-system thread; throws WinError when it cannot.
  void startThread() { Start(0); }
  // Tells the thread to end at its next wake, and wakes it.
  void stopThread();

  // The state, read and written only with StateLock() held.
  hj::brx::osdep::CriticalSection& StateLock() { return stateLock_; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  // From the start of a run until the thread has taken it back: the state
  // alone cannot tell, as a start after a stop request may follow it.
  bool InRun() const { return inRun_; }
  // Under the state lock: the thread ends after the current run.
  void SetShuttingDown() { shuttingDown_.store(true); }
  void Wake() { wake_.Set(); }
  // Whether the thread signalled that it ended, within timeoutMs.
  bool WaitStopped(uint32_t timeoutMs) { return stopped_.Wait(timeoutMs); }

 protected:
  uint32_t proc() override;

 private:
  bool WaitForWake(hj::brx::StatusChain& status);
  // Takes one wake: reads the state, and turns a run request into a run.
  int32_t TakeWake(bool* shuttingDown);

  AUXTavInstance* owner_;
  hj::brx::osdep::CriticalSection stateLock_;
  hj::brx::osdep::Event wake_{true, false};
  hj::brx::osdep::Event stopped_{true, false};
  int32_t state_ = kIdle;
  bool inRun_ = false;
  std::atomic<bool> shuttingDown_{false};
  const uint32_t wakeTimeoutMs_;
};

}  // namespace tarvel
