/*
 * Manages one Tav of a service: construction tests its checksum, and afterwards it can keep a
 * cached reference, run calls and drive one auxiliary instance. Each call gets its own
 * TavInstance, which enters running_ before the run and leaves it afterwards, so that HammerStop
 * can reach it from another thread. lock_ guards the cached reference and the auxiliary instance;
 * ordinary calls do not take it and can run side by side. Counting is tied to entering and leaving
 * running_, while the begin and end events are sent outside it.
 */
#include "execution/tav_calls/tav_instance_manager.h"

#include <new>

#include "execution/tav_calls/aux_tav_instance.h"
#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "execution/engine_bridge/kr_ref_object.h"
#include "execution/tav_calls/tav_call_abort.h"
#include "execution/tav_calls/tav_checksum.h"
#include "execution/tav_calls/tav_environment.h"
#include "execution/tav_calls/tav_instance.h"
#include "hj/brx/abs_time.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

// Opens the Tav for the checksum test or the cache: Tav password, no block.
hj::brx::RefPtr<I_TavRef> OpenUnfetched(I_AppRef* appRef, const belmix::TavInfo& tavInfo,
                                        const TavEnvironment& environment, uint32_t* error) {
  hj::brx::RefPtr<I_TavRef> tavRef;
  // With a null appRef nothing is written to error, which is why the callers set it to 0 first. A
  // refused open is returned as an empty reference, so callers have a single test to make.
  if (appRef == nullptr ||
      appRef->OpenTavRef(NString(tavInfo.getPath()).c_str(), environment.password.ForEngine(), 0,
                         false, tavRef.Out(), error) != S_OK) {
    tavRef.Reset();
  }
  return tavRef;
}

}  // namespace

// Construction is the registration test: it opens the Tav once, compares the checksum and closes
// the probe again on leaving. A manager whose status comes back in error has not passed and should
// not be used for calls.
TavInstanceManager::TavInstanceManager(uint32_t serviceHandle, I_AppRef* appRef,
                                       belmix::TavInfo* tavInfo, const TavEnvironment& environment,
                                       StatusChain& status)
    : serviceHandle_(serviceHandle),
      // A call that found this manager may still open references after the
      // application has let go of its own.
      appRef_(hj::brx::RefPtr<I_AppRef>::Share(appRef)),
      tavInfo_(tavInfo),
      environment_(environment) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::TavInstanceManager");
  if (status.IsError()) return;
  const NString name(tavInfo_->getName());
  uint32_t error = 0;
  const hj::brx::RefPtr<I_TavRef> probe =
      OpenUnfetched(appRef_.Get(), *tavInfo_, environment_, &error);
  if (probe == nullptr) {
    scope.Error("CreateTavRef failed for checksum validation test; tav=[%s], err=[%d]",
                name.c_str(), static_cast<int>(error));
    // Without an appRef the engine was not asked, so a refusal text could only belong to some
    // earlier operation; the empty text then selects the general wording.
    const char* why = appRef_ == nullptr ? "" : LastRefusalText();
    hj::brx::SetErrorWithCause(status, kStatusTavRefNotCreated, "the Tav [%s] does not open: %s",
                               name.c_str(), why[0] != '\0' ? why : "the engine gave no reason");
    return;
  }
  uint32_t calculated = 0;
  const bool read = ReadTavChecksum(*probe, &calculated);
  // The comparison runs only after a successful read, because calculated is still 0 otherwise and
  // could match a stored 0. Example: stored 100 and calculated 120 give valid false, and the
  // message names 100 for the description and 120 for the file.
  const bool valid = read && calculated == tavInfo_->getChecksum();
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(),
           "Tav CPTM Checksum: tav=[%s], Calculated=[%d], Stored=[%d], Validated=[%s]",
           name.c_str(), static_cast<int>(calculated), static_cast<int>(tavInfo_->getChecksum()),
           valid ? "true" : "false");
  if (!valid) {
    scope.Error("Checksum validation failed; tav=[%s]", name.c_str());
    // The two failures get different texts, since a wrong number is cured in the description and
    // an unreadable one is not.
    if (read) {
      hj::brx::SetErrorWithCause(
          status, kStatusChecksum,
          "the Checksum of the Tav [%s] is %d, its file's is %d (krws_pack fills it in for "
          "@CRC:<file>@)",
          name.c_str(), static_cast<int>(tavInfo_->getChecksum()), static_cast<int>(calculated));
    } else {
      hj::brx::SetErrorWithCause(status, kStatusChecksum,
                                 "the checksum of the Tav [%s] cannot be read", name.c_str());
    }
  }
}

TavInstanceManager::~TavInstanceManager() {
  FunctionTraceScope scope(Logger(), kTagInstanceManager,
                           "TavInstanceManager::~TavInstanceManager");
  {
    ScopedLock lock(lock_);
    if (pCacheTavRef_ != nullptr) {
      pCacheTavRef_.Reset();
      HJ_TRACE(Logger(), kTagTavCache, scope.Function(), "Released pCacheTavRef_; tav=[%s]",
               NString(tavInfo_->getName()).c_str());
    }
    pAUXTavInstance_.reset();  // aborts the auxiliary Tav and joins its thread
  }
}

void TavInstanceManager::CacheTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::CacheTav");
  if (status.IsError()) return;
  const NString name(tavInfo->getName());
  // The lock covers both the test and the open. If it were let go in between, two threads could
  // both find the cache empty, and the second would replace the first one's reference.
  ScopedLock lock(lock_);
  if (pCacheTavRef_ != nullptr) {
    scope.Error("Attempt\tto re-Cache\ta Tav; tav=[%s]", name.c_str());
    status.SetError(kStatusTavAlreadyCached);
    return;
  }
  uint32_t error = 0;
  pCacheTavRef_ = OpenUnfetched(appRef_.Get(), *tavInfo, environment_, &error);
  if (pCacheTavRef_ == nullptr) {
    scope.Error("CreateTavRef\tfailed;\ttav=[%s]", name.c_str());
    status.SetError(kStatusTavRefNotCreated);
    return;
  }
  HJ_TRACE(Logger(), kTagTavCache, scope.Function(), "Created pCacheTavRef_; tav=[%s]",
           name.c_str());
}

// Closes the cached reference but leaves running calls alone, as each has a reference of its own.
// Flushing twice gives kStatusNothingCached the second time.
void TavInstanceManager::FlushTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::FlushTav");
  if (status.IsError()) return;
  const NString name(tavInfo_->getName());
  ScopedLock lock(lock_);
  if (pCacheTavRef_ == nullptr) {
    scope.Error("Attempt\tto Flush the Tav\tcache when no Tav is\tcached; tav=[%s]", name.c_str());
    status.SetError(kStatusNothingCached);
    return;
  }
  pCacheTavRef_.Reset();
  HJ_TRACE(Logger(), kTagTavCache, scope.Function(), "Released pCacheTavRef_; tav=[%s]",
           name.c_str());
}

// Opens an instance, enters it in running_, reports the begin, runs it, reports the end and takes
// it out again. Failures before the entry simply return. Later ones are recorded in status and
// still go through the closing steps, so the service's active count returns to its former value.
void TavInstanceManager::RunTav(belmix::TavInfo* request, StatusChain& status,
                                TavCallAbort* abort) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::RunTav");
  if (status.IsError()) return;
  const auto outOfMemory = [&] {
    scope.Error("new\tfailed,\tpNewTavInstance");
    status.SetError(kStatusAllocationFailure);
  };
  std::unique_ptr<TavInstance> instance;
  try {
    // The instance works on the request's own description and not on tavInfo_, so calls running at
    // the same time do not share their terminal values.
    instance = std::make_unique<TavInstance>(serviceHandle_, appRef_.Get(), request, status);
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
  if (status.IsError()) return;
  size_t shard = 0;
  try {
    // The increment is handed in as a callback so that entry and count change together. The
    // returned shard tells Forget where the instance was put and has to go back to Remove
    // unchanged.
    shard =
        running_.Add(instance.get(), [&] { environment_.hooks.Increment(serviceHandle_, status); });
  } catch (const std::bad_alloc&) {
    return outOfMemory();  // not in the set: nothing to undo
  }
  // From here on the end event and the decrement come exactly once.
  const hj::brx::WString& tavName = request->getName();
  // Comes after Add has returned, so that the event handler runs without the lock of the running
  // set.
  environment_.hooks.Begin(serviceHandle_, tavName);
  const hj::brx::AbsTime start = hj::brx::AbsTime::Now();
  // The instance must exist before it is attached and must be detached before Forget deletes it;
  // otherwise a late abort would call into a deleted object.
  if (abort != nullptr) abort->Attach(instance.get());
  try {
    instance->RunTav(status);
  } catch (const std::bad_alloc&) {
    // Caught here and not further out, because leaving the function now would skip Detach, the end
    // event and the decrement.
    scope.Error("Out of memory during the call; tav=[%s]", NString(tavName).c_str());
    status.SetError(kStatusAllocationFailure);
  }
  if (abort != nullptr) abort->Detach();
  // Covers the checksum test, the copying and the run. Opening the engine reference came before
  // start, and closing it comes later in Forget, so neither is counted.
  const hj::brx::AbsTime duration = hj::brx::AbsTime::Now() - start;
  environment_.hooks.End(serviceHandle_, tavName, duration);
  Forget(shard, std::move(instance));
}

// Takes a finished call out of the running set and gives its count back,
// with a status of its own so the caller's keeps the call's result. Once out
// of the set no hard stop can reach the instance, so it is deleted (and its
// engine reference closed) after the lock is let go: calls of one Tav do not
// wait for each other's engine work.
void TavInstanceManager::Forget(size_t shard, std::unique_ptr<TavInstance> instance) {
  running_.Remove(shard, instance.get(), [this] {
    StatusChain own;
    environment_.hooks.Decrement(serviceHandle_, own);
  });
  instance.reset();
}

// An auxiliary Tav has a single long-lived instance under lock_, other Tavs have their calls in
// running_, so the mode decides where to look. The calls are only asked to abort; each one leaves
// the set on its own thread through Forget.
void TavInstanceManager::HammerStop(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::HammerStop");
  if (status.IsError()) return;
  if (tavInfo_->getMode() == belmix::MethodKind::Auxiliary) {
    ScopedLock lock(lock_);
    if (pAUXTavInstance_ != nullptr) pAUXTavInstance_->AbortTav(status);
    return;
  }
  running_.ForEach([](TavInstance* instance) {
    // A fresh chain for each instance, because AbortTav returns at once on a status in error: with
    // a shared one, a first failure would spare all the calls after it.
    StatusChain own;
    instance->AbortTav(own);
  });
}

// Creates the auxiliary instance on first use and keeps it for later starts. While a usable one
// exists, the description passed in is not looked at and the existing instance is started again.
// lock_ is held throughout, so two starts cannot create two instances.
void TavInstanceManager::RunAUXTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::RunAUXTav");
  if (status.IsError()) return;
  ScopedLock lock(lock_);
  // A hard stop ends the thread for good: starting again needs a new one.
  if (pAUXTavInstance_ != nullptr && pAUXTavInstance_->HasEnded()) pAUXTavInstance_.reset();
  if (pAUXTavInstance_ == nullptr) {
    try {
      pAUXTavInstance_ = std::make_unique<AUXTavInstance>(serviceHandle_, appRef_.Get(), tavInfo,
                                                          environment_, status);
    } catch (const std::bad_alloc&) {
      scope.Error("new\tfailed,\tpAUXTavInstance_");
      status.SetError(kStatusAllocationFailure);
      return;
    }
    if (status.IsError()) {
      // A half-made instance must not stay in the member, or the next start would take it for a
      // usable one and skip the creation.
      pAUXTavInstance_.reset();
      return;
    }
  }
  pAUXTavInstance_->StartTav(status);
}

// Stops the Tav but keeps the instance, so a later RunAUXTav can start it again if its thread has
// not ended. With no instance there is nothing to stop, and status stays as it was.
void TavInstanceManager::StopAUXTav(belmix::TavInfo* /*tavInfo*/, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagInstanceManager, "TavInstanceManager::StopAUXTav");
  if (status.IsError()) return;
  ScopedLock lock(lock_);
  if (pAUXTavInstance_ != nullptr) pAUXTavInstance_->StopTav(status);
}

size_t TavInstanceManager::RunningCountForTest() { return running_.Count(); }

}  // namespace tarvel
