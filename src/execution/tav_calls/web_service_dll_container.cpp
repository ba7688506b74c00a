/*
 * Construction runs LoadDll and then LoadFnPtrs, and each step returns at once when status already
 * holds an error, so the first failure decides the code the caller sees. Run brackets its call
 * into the library with enterCall and leaveCall, which share callCount_, closing_ and idle_ with
 * the destructor. The life-cycle calls and LoadSetSysAdminManagerFnPtr are not counted, so the
 * owner must have them finished before it destroys the container.
 */
#include "execution/tav_calls/web_service_dll_container.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/confined_path.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

// Length of one round of the destructor's wait; it sets how often the waiting line is traced, not
// when the wait gives up.
constexpr uint32_t kIdleWaitMs = 10000;

using RunFn = void (*)(belmix::ITavInfo*, uint32_t);
using LifeCycleFn = void (*)();
using SetSysAdminManagerFn = void (*)(SysAdminManager*);

// The one table of the required entries: lookup order, name suffix, the code
// and line of a missing one, and the traced operation that calls it.
struct EntryRow {
  const wchar_t* suffix;
  int32_t missingCode;
  const char* missingLine;  // may name the library with %s
  const char* function;
};
// The rows must stand in the order of the Entry enum, because kEntries and entries_ are read with
// the same index; two swapped rows would store one entry's address under the other's number.
constexpr EntryRow kEntries[WebServiceDllContainer::kEntryCount] = {
    {L"Run", kStatusNoRunExport, "Cannot find run function in shared library.\n",
     "WebServiceDllContainer::Run"},
    {L"Init", kStatusNoInitExport, "Cannot find init function in shared library.\n",
     "WebServiceDllContainer::Init"},
    {L"Pause", kStatusNoPauseExport, "Cannot find pause function in shared library.\n",
     "WebServiceDllContainer::Pause"},
    {L"Resume", kStatusNoResumeExport, "Cannot find resume function in shared library.\n",
     "WebServiceDllContainer::Resume"},
    {L"Finalize", kStatusNoFinalizeExport, "Cannot find finalize function in shared library %s.\n",
     "WebServiceDllContainer::Finalize"},
};

// Traces the detail line and answers true when status already holds an error.
bool ErrorOnEntry(const FunctionTraceScope& scope, const StatusChain& status) {
  if (!status.IsError()) return false;
  HJ_TRACE(Logger(), kTagDllContainerDetails, scope.Function(), "Error set on function entry.\n");
  return true;
}

void MissingEntry(const EntryRow& row, const WString& dllPath, const char* function,
                  StatusChain& status) {
  // The path is passed for every row though only the Finalize line has a %s; a printf-style format
  // ignores surplus arguments.
  HJ_TRACE(Logger(), kTagDllContainerDetails, function, row.missingLine, NString(dllPath).c_str());
  status.SetError(row.missingCode);
}

}  // namespace

WebServiceDllContainer::WebServiceDllContainer(const WString& serviceDirectory,
                                               const WString& dllPath, const WString& serviceName,
                                               StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagDllContainer,
                           "WebServiceDllContainer::WebServiceDllContainer");
  if (ErrorOnEntry(scope, status)) return;
  LoadDll(serviceDirectory, dllPath, status);
  // This runs even after LoadDll failed; the entry check inside then returns before library_,
  // which may be null, is used.
  LoadFnPtrs(serviceName, status);
}

WebServiceDllContainer::~WebServiceDllContainer() {
  FunctionTraceScope scope(Logger(), kTagDllContainer,
                           "WebServiceDllContainer::~WebServiceDllContainer");
  {
    ScopedLock lock(lock_);
    closing_ = true;  // a Run that comes now is refused, so the wait below is final
  }
  // There is no upper limit: a timeout only traces a line and waits again, since unloading under a
  // running call would remove the code it executes.
  while (!waitNoCalls(kIdleWaitMs)) {
    HJ_TRACE(Logger(), kTagDllContainerDetails, scope.Function(), "Waiting for calls to leave [%s]",
             NString(dllPath_).c_str());
  }
  // Unloading comes last because the addresses in entries_ point into the library's code.
  library_.reset();
}

void WebServiceDllContainer::LoadDll(const WString& serviceDirectory, const WString& dllPath,
                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagDllContainer, "WebServiceDllContainer::LoadDll");
  if (ErrorOnEntry(scope, status)) return;
  const char* function = scope.Function();
  try {
    const hj::brx::osdep::ConfinedJoin joined =
        hj::brx::osdep::JoinConfined(serviceDirectory, dllPath);
    // A refused path returns before a SharedLibrary exists, so library_ stays null and dllPath_
    // empty.
    if (joined.IsRefused()) {
      hj::traceengine::TraceError(Logger(), function, "Service library path [%s] refused: %s",
                                  NString(dllPath).c_str(),
                                  hj::brx::osdep::DescribeRefusal(joined.refusal));
      status.SetError(kStatusLibraryNotLoaded);
      return;
    }
    library_ = std::make_unique<hj::brx::osdep::SharedLibrary>(joined.path, true, false);
    // The name is taken before the load is checked, so getDllPath can report it for a library that
    // failed to load.
    dllPath_ = library_->GetName();
    if (library_->IsLoaded()) return;
    HJ_TRACE(Logger(), kTagDllContainerDetails, function, "Error loading shared library.\n");
    status.SetError(kStatusLibraryNotLoaded);
  } catch (const std::bad_alloc&) {
    HJ_TRACE(Logger(), kTagDllContainerDetails, function,
             "Error loading shared library %s: Exception bad_alloc caught",
             NString(dllPath).c_str());
    status.SetError(kStatusAllocationFailure);
  } catch (const hj::brx::osdep::OSException&) {
    HJ_TRACE(Logger(), kTagDllContainerDetails, function,
             "Error loading shared library %s: Excepton OSException caught",
             NString(dllPath).c_str());
    status.SetError(kStatusUnexpected);
  } catch (...) {
    HJ_TRACE(Logger(), kTagDllContainerDetails, function,
             "isLoaded: Exception is not explicitly handled.");
    status.SetError(kStatusUnexpected);
  }
}

void WebServiceDllContainer::LoadFnPtrs(const WString& prefix, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagDllContainer, "WebServiceDllContainer::LoadFnPtrs");
  if (ErrorOnEntry(scope, status)) return;
  // Stops at the first missing entry and leaves the later ones null: without Pause, the slots for
  // Run and Init are filled while Pause, Resume and Finalize stay null.
  for (int entry = kRun; entry < kEntryCount; ++entry) {
    entries_[entry] = library_->GetProcAddress(prefix + kEntries[entry].suffix, true);
    if (entries_[entry] == nullptr) {
      MissingEntry(kEntries[entry], dllPath_, scope.Function(), status);
      return;
    }
  }
}

void WebServiceDllContainer::LoadSetSysAdminManagerFnPtr(const WString& prefix,
                                                         SysAdminManager* manager,
                                                         StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagDllContainer,
                           "WebServiceDllContainer::LoadSetSysAdminManagerFnPtr");
  if (ErrorOnEntry(scope, status)) return;
  // The caller may pass a fresh status after a failed construction, so a null library_ is possible
  // here and ends in the same error as a missing function.
  void* entry = library_ != nullptr ? library_->GetProcAddress(prefix + L"SetSysAdminManager", true)
                                    : nullptr;
  if (entry == nullptr) {
    HJ_TRACE(Logger(), kTagDllContainerDetails, scope.Function(),
             "Cannot find SetSysAdminManager function in shared library.\n");
    status.SetError(kStatusNoSysAdminExport);
    return;
  }
  reinterpret_cast<SetSysAdminManagerFn>(entry)(manager);
}

void WebServiceDllContainer::Run(belmix::ITavInfo* tavInfo, uint32_t requestId,
                                 StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagDllContainer, kEntries[kRun].function);
  if (ErrorOnEntry(scope, status)) return;
  // A container whose construction failed can have this slot null; the check reports the missing
  // entry instead of jumping through a null pointer.
  if (entries_[kRun] == nullptr) {
    MissingEntry(kEntries[kRun], dllPath_, scope.Function(), status);
    return;
  }
  // From here until leaveCall the call is counted, which keeps the destructor from unloading the
  // library under it.
  if (!enterCall()) {
    hj::traceengine::TraceError(Logger(), scope.Function(),
                                "Run refused: the service library is being unloaded");
    status.SetError(kStatusLibraryNotLoaded);
    return;
  }
  try {
    reinterpret_cast<RunFn>(entries_[kRun])(tavInfo, requestId);
  } catch (...) {
    hj::traceengine::TraceError(Logger(), scope.Function(),
                                "Exception left the service library; request=[%u]", requestId);
    status.SetError(kStatusUnexpected);
  }
  leaveCall();
}

// The four life-cycle entries share this path because they have the same signature, without
// arguments or result; Run has its own and must not be passed here.
void WebServiceDllContainer::CallLifeCycle(Entry entry, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagDllContainer, kEntries[entry].function);
  if (ErrorOnEntry(scope, status)) return;
  if (entries_[entry] == nullptr) {
    MissingEntry(kEntries[entry], dllPath_, scope.Function(), status);
    return;
  }
  try {
    reinterpret_cast<LifeCycleFn>(entries_[entry])();
  } catch (...) {
    hj::traceengine::TraceError(Logger(), scope.Function(), "Exception left the service library");
    status.SetError(kStatusUnexpected);
  }
}

// Testing closing_ and raising the count under one lock leaves two outcomes: the destructor sees
// this call in callCount_, or this call sees closing_ and is refused.
bool WebServiceDllContainer::enterCall() {
  ScopedLock lock(lock_);
  if (closing_) return false;
  ++callCount_;
  // Clears a signal left from an earlier moment without calls. If one Run leaves and sets the
  // event and another then enters, a waiter should sleep until the second one leaves.
  idle_.Reset();
  return true;
}

void WebServiceDllContainer::leaveCall() {
  ScopedLock lock(lock_);
  // With three calls inside, the first two departures only lower the count, 3 to 2 to 1; the third
  // reaches 0 and wakes the waiter.
  if (--callCount_ == 0) idle_.Set();
}

bool WebServiceDllContainer::waitNoCalls(uint32_t timeoutMs) {
  {
    ScopedLock lock(lock_);
    // With no call inside there may be no signal to come, so waiting on the event here could cost
    // the full timeout.
    if (callCount_ == 0) return true;
  }
  idle_.Wait(timeoutMs);  // never with the lock held, so a call can always leave
  // The count decides, read under the lock: that also waits until the last
  // call has let go of the lock, which destruction is about to free.
  ScopedLock lock(lock_);
  // The result of the wait itself is ignored: a timed-out wait still answers true if the last call
  // has left by now.
  return callCount_ == 0;
}

}  // namespace tarvel
