/*
 * Runs one auxiliary Tav on a thread of its own and ends it on request. The constructor opens the
 * reference, looks for an optional "Stop" input and starts the thread; StartTav and StopTav then
 * steer that thread by its state, changed under StateLock. StopTav writes true to "Stop" for the
 * running Tav to read, and falls back to an abort when it cannot. RunTav makes the blocking call
 * and tells a failed run from one that was asked to end. Destruction aborts the run, joins the
 * thread and only then releases the reference.
 */
#include "execution/tav_calls/aux_tav_instance.h"

#include <cstring>
#include <new>

#include "execution/tav_calls/aux_tav_thread.h"
#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "execution/tav_calls/tav_environment.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

constexpr uint32_t kAbortWaitMs = 10000;  // between reminders in the trace

template <typename T>
void StoreAtomic(void* slot, T bits) {
  __atomic_store_n(static_cast<T*>(slot), bits, __ATOMIC_SEQ_CST);
}

// Gives the bit pattern of 1 or 0, so that a floating slot can be written by an integer atomic
// store. Bits must be as wide as Float: for a float, on gives 0x3F800000. The copy through memcpy
// avoids reading a float through an integer pointer.
template <typename Float, typename Bits>
Bits FloatBits(bool on) {
  const Float value = on ? Float(1) : Float(0);
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// 1 or 0 in the slot's own representation, as one atomic store (the Tav
// reads the slot while it runs). False for kinds that take no such store.
bool StoreFlag(void* slot, int32_t kind, bool on) {
  // Signed and unsigned kinds of one width share a store, as 0 and 1 have the same bits in both.
  switch (kind) {
    case KR_KIND_BOOL:
    case KR_KIND_I8:
    case KR_KIND_U8: StoreAtomic<uint8_t>(slot, on ? 1 : 0); return true;
    case KR_KIND_I16:
    case KR_KIND_U16: StoreAtomic<uint16_t>(slot, on ? 1 : 0); return true;
    case KR_KIND_I32:
    case KR_KIND_U32: StoreAtomic<uint32_t>(slot, on ? 1u : 0u); return true;
    case KR_KIND_I64:
    case KR_KIND_U64: StoreAtomic<uint64_t>(slot, on ? 1u : 0u); return true;
    case KR_KIND_SGL: StoreAtomic(slot, FloatBits<float, uint32_t>(on)); return true;
    case KR_KIND_DBL: StoreAtomic(slot, FloatBits<double, uint64_t>(on)); return true;
    default: return false;
  }
}

// The first input terminal named "Stop", ignoring case.
const belmix::TerminalParam* FindStopInput(const belmix::TavInfo& tavInfo) {
  for (uint32_t i = 0; i < tavInfo.getTerminalCount(); ++i) {
    const belmix::TerminalParam* terminal = tavInfo.getTerminalAt(i);
    if (!terminal->IsOutput() && terminal->name() == L"Stop") return terminal;
  }
  return nullptr;
}

}  // namespace

AUXTavInstance::AUXTavInstance(uint32_t serviceHandle, I_AppRef* appRef, belmix::TavInfo* tavInfo,
                               const TavEnvironment& environment, StatusChain& status,
                               uint32_t wakeTimeoutMs)
    : serviceHandle_(serviceHandle), tavInfo_(tavInfo), environment_(environment) {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::AUXTavInstance");
  if (status.IsError()) return;
  const NString name(tavInfo_->getName());
  uint32_t error = 0;
  if (appRef == nullptr ||
      appRef->OpenTavRef(NString(tavInfo_->getPath()).c_str(), environment_.password.ForEngine(), 0,
                         true, pTavRef_.Out(), &error) != S_OK) {
    pTavRef_.Reset();
    scope.Error("Attempt\tto create pTavRef_ failed (Auxiliary Tav not started); tav=[%s]",
                name.c_str());
    status.SetError(kStatusTavRefNotCreated);
    return;
  }
  // The id and the function table are kept so that SendAbort can reach the engine directly from
  // another thread while Run is still inside pTavRef_.
  pTavRef_->GetTavRefId(&tavRefId_);
  table_ = pTavRef_->GetCIntFunctionTable();
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "Created pTavRef_; tav=[%s]",
           name.c_str());

  if (const belmix::TerminalParam* stop = FindStopInput(*tavInfo_)) {
    KRTypeDesc desc = nullptr;
    if (pTavRef_->GetParam(stop->getConnPaneNum(), &stopData_, &desc, &error) != S_OK) {
      // Treated like a Tav without a "Stop" input: StopTav then aborts the run instead.
      stopData_ = nullptr;
    }
    stopKind_ = KRCIntFunctions(table_).GetNumericTypeCode(desc);
  }
  try {
    pThread_ = std::make_unique<AUXTavThread>(this, wakeTimeoutMs);
    pThread_->startThread();
  } catch (const std::bad_alloc&) {
    scope.Error("new failed, pThread_; tav=[%s]", name.c_str());
    status.SetError(kStatusAllocationFailure);
  } catch (const hj::brx::osdep::OSException& caught) {
    scope.Error("Thread start failed; tav=[%s] code=[%u]", name.c_str(), caught.GetOSErrorCode());
    status.SetError(kStatusUnexpected);
  }
  // The other methods take a non-null pThread_ to mean a started thread, so one whose start failed
  // must not stay. HasEnded then answers true.
  if (status.IsError()) pThread_.reset();
}

AUXTavInstance::~AUXTavInstance() {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::~AUXTavInstance");
  // AbortTav does nothing when handed a status already in error, so it gets a fresh one here.
  StatusChain own;
  AbortTav(own);
  try {
    if (pThread_ != nullptr) {
      // Joined before the pointer goes: the thread reads it until it ends.
      pThread_->stopThread();
      pThread_->Join();
    }
    pThread_.reset();
  } catch (const hj::brx::osdep::OSException& caught) {
    scope.Error("pThread_ destructor threw exception, code=%d",
                static_cast<int>(caught.GetOSErrorCode()));
  } catch (...) {
    scope.Error("delete: Exception is not explicitly handled.");
  }
  if (pTavRef_ == nullptr) return;
  pTavRef_.Reset();  // after the join: the thread runs the Tav until then
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "Released pTavRef_; tav=[%s]",
           NString(tavInfo_->getName()).c_str());
}

void AUXTavInstance::StartTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::StartTav");
  if (status.IsError() || pThread_ == nullptr) return;
  {
    ScopedLock lock(pThread_->StateLock());
    const int32_t state = pThread_->GetState();
    // A Tav that runs, and one being aborted, takes no request. After a stop
    // request the run is ending: the request is kept for the next run.
    if (state == AUXTavThread::kRunning || state == AUXTavThread::kAborting) return;
    // The state holds a single request: two starts before the thread picks one up give one run.
    pThread_->SetState(AUXTavThread::kRunRequested);
  }
  // Woken after the state is set, so the thread finds the request, and after the lock is released,
  // so it need not wait for it.
  pThread_->Wake();
}

void AUXTavInstance::StopTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::StopTav");
  if (status.IsError() || pThread_ == nullptr) return;
  {
    // Under the lock the thread cannot begin a run (and reset "Stop") between
    // the state read and the write below.
    ScopedLock lock(pThread_->StateLock());
    const int32_t state = pThread_->GetState();
    if (state == AUXTavThread::kRunRequested) {
      // The requested run never begins; one that is ending stays asked to stop.
      pThread_->SetState(pThread_->InRun() ? AUXTavThread::kStopRequested : AUXTavThread::kIdle);
      return;
    }
    if (state != AUXTavThread::kRunning) return;
    if (stopData_ == nullptr) {
      AbortTavWhenStopFails(status);
      return;
    }
    // The abort comes before the state change, because AbortTavWhenStopFails acts only while the
    // state is still kRunning.
    if (!WriteStop(true)) AbortTavWhenStopFails(status);
    pThread_->SetState(AUXTavThread::kStopRequested);
  }
  pThread_->Wake();
}

// A wait of 0 only polls. An instance whose thread never started counts as ended.
bool AUXTavInstance::HasEnded() { return pThread_ == nullptr || pThread_->WaitStopped(0); }

void AUXTavInstance::AbortTavWhenStopFails(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::AbortTavWhenStopFails");
  if (status.IsError() || pThread_ == nullptr) return;
  // StopTav calls this with StateLock already held, so the lock must be one that its own thread
  // can take again.
  ScopedLock lock(pThread_->StateLock());
  if (pThread_->GetState() == AUXTavThread::kRunning) SendAbort();
}

void AUXTavInstance::AbortTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::AbortTav");
  if (status.IsError() || pThread_ == nullptr) return;
  {
    ScopedLock lock(pThread_->StateLock());
    // InRun decides here, not the state: after a stop followed by a start the state is
    // kRunRequested while the earlier run is still ending.
    if (!pThread_->InRun()) {
      // Nothing runs: a requested run is cancelled, and there is nothing to wait for.
      if (pThread_->GetState() == AUXTavThread::kRunRequested) {
        pThread_->SetState(AUXTavThread::kIdle);
      }
      return;
    }
    pThread_->SetShuttingDown();
    pThread_->SetState(AUXTavThread::kAborting);
  }
  pThread_->Wake();
  // Sent and waited for outside the lock, because RunTav takes StateLock once the engine call
  // returns; holding it here would keep the run from ending.
  SendAbort();
  // The wait has no limit, and each timeout only writes a reminder: a Tav that takes 35 seconds to
  // end leaves three.
  while (!pThread_->WaitStopped(kAbortWaitMs)) {
    scope.Error("Auxiliary Tav has not ended yet; tav=[%s]", NString(tavInfo_->getName()).c_str());
  }
}

void AUXTavInstance::SendAbort() {
  const NString name(tavInfo_->getName());
  HJ_TRACE(Logger(), kTagTavCallDetails, "AUXTavInstance::AbortTav",
           "Calling pTavRef_->AbortTav; tav=[%s]", name.c_str());
  KRCIntFunctions(table_).TavInvokeMethod(tavRefId_, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr);
  HJ_TRACE(Logger(), kTagTavCallDetails, "AUXTavInstance::AbortTav",
           "Called pTavRef_->AbortTav; tav=[%s]", name.c_str());
}

bool AUXTavInstance::WriteStop(bool on) {
  // False both without a "Stop" slot and for a kind StoreFlag cannot write; either way StopTav
  // turns to the abort.
  return stopData_ != nullptr && StoreFlag(stopData_, stopKind_, on);
}

// Clears the true that an earlier StopTav left in the slot, which the next run would otherwise
// read as a request to stop. The result is ignored, since a Tav without a writable "Stop" has
// nothing to clear.
void AUXTavInstance::PrepareRun() { WriteStop(false); }

void AUXTavInstance::RunTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagAuxTavInstance, "AUXTavInstance::RunTav");
  if (status.IsError()) return;
  const hj::brx::WString& tavName = tavInfo_->getName();
  const NString name(tavName);
  environment_.hooks.Begin(serviceHandle_, tavName);
  environment_.hooks.Increment(serviceHandle_, status);
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "Calling pTavRef_->CallTav; tav=[%s]",
           name.c_str());
  uint32_t error = 0;
  const HRESULT result = pTavRef_->Run(&error, 0, 0, false);
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "Called pTavRef_->CallTav; tav=[%s]",
           name.c_str());
  int32_t state;
  {
    ScopedLock lock(pThread_->StateLock());
    // Read only after Run has returned, so a stop, abort or new start that came during the run is
    // seen when its result is judged.
    state = pThread_->GetState();
  }
  // What Decrement reports goes into a chain of its own and stays out of the caller's status.
  StatusChain own;
  environment_.hooks.Decrement(serviceHandle_, own);
  environment_.hooks.End(serviceHandle_, tavName, hj::brx::AbsTime());
  // A run asked to end (a start may have followed the stop) has not failed.
  const bool asked = state == AUXTavThread::kReturned || state == AUXTavThread::kAborting ||
                     state == AUXTavThread::kStopRequested || state == AUXTavThread::kRunRequested;
  if (result != S_OK && !asked) {
    scope.Error("CallTav failed; tav=[%s] err=[%d]", name.c_str(), static_cast<int>(error));
    status.SetError(kStatusTavCallFailed);
  }
}

}  // namespace tarvel
