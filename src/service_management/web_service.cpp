/*
 * Takes a service through its life cycle and counts the calls that run in it. Start and Resume
 * bring up the auxiliary Tavs or the C_REST library and then set the state to started; a stop sets
 * it to stopping, waits for the count to reach zero and, if that takes too long, aborts. callLock_
 * ties state and count together: counting a call takes the read side, while a state change or an
 * exact sum takes the write side. Tavs are registered with the engine by raw pointer, so they are
 * unregistered before the maps that own them are cleared.
 */
#include "service_management/web_service.h"

#include <chrono>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application_server.h"
#include "execution/tav_calls/web_service_dll_container.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_management/service_status_events.h"
#include "service_management/web_service_registry.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/common/web_service_constants.h"

namespace tarvel {

namespace {

using belmix::TavInfo;
using hj::brx::NString;
using hj::brx::ReadMostlyLock;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

// A hard stop aborts again at this period while calls remain, so that a call
// that entered the engine after an abort is ended too.
constexpr uint32_t kHammerRepeatMs = 100;
// Indexed by service type minus 1, so the order has to follow the type's values: type 2 gives
// C_REST.
constexpr const wchar_t* kTypeDisplayNames[] = {L"Zorv_REST", L"C_REST", L"SOAP_RPC",
                                                L"SOAP_DOC_LIT"};
constexpr const char* kStateNames[] = {"STARTING",     "STARTED",     "INSTALLED",
                                       "UNINSTALLING", "UNINSTALLED", "STOPPING",
                                       "STOPPED",      "ABORTING",    "INVALID"};

}  // namespace

// States count from 1: 1 gives STARTING and 9 gives INVALID, while 0 and 10 give null, which the
// caller has to expect.
const char* GetServiceStateName(uint32_t state) {
  return state >= 1 && state <= std::size(kStateNames) ? kStateNames[state - 1] : nullptr;
}

WebService::WebService(const NString& directory, const NString& iniPath,
                       TavApplicationServer* server, uint32_t serviceHandle,
                       WebServiceRegistry& registry, StatusChain& status)
    : servicePath_(directory),
      serviceHandle_(serviceHandle),
      tavApplicationServer_(server),
      registry_(registry) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::WebService");
  ReadDescription(iniPath, status);
  // Comes after the description is read, because it notes files that the description names. It
  // also runs when reading failed.
  NotePrivateFiles(iniPath);
}

WebService::~WebService() {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::~WebService");
  StatusChain own;
  // First of all steps, while the TavInfo objects that the engine was given still exist.
  UnregisterTavs(wsTavs_, own);
  UnregisterTavs(auxTavs_, own);
  wsTavNames_.clear();
  auxTavNames_.clear();
  wsTavs_.clear();
  auxTavs_.clear();
  specificServers_.clear();
  dllContainer_.reset();
  if (serviceType_ != kServiceCRest && tavApplicationServer_ != nullptr) {
    // A fresh status, so that a Tav that could not be unregistered does not keep the service
    // itself from being unregistered.
    StatusChain unregister;
    tavApplicationServer_->UnregisterService(serviceHandle_, unregister);
  }
  aliases_.clear();
}

void WebService::RegisterWithEngine(StatusChain& status) {
  if (tavApplicationServer_ == nullptr) {
    status.SetError(kStatusAppNotCreated);
    return;
  }
  tavApplicationServer_->RegisterService(
      serviceName_, serviceHandle_, hasKrVersion_ ? krVersion_.c_str() : nullptr, debug_, status);
  if (status.IsError()) return;
  // The auxiliary Tavs follow only when every web-method Tav was registered; the engine must know
  // the service handle before either.
  if (RegisterTavs(wsTavs_, status)) RegisterTavs(auxTavs_, status);
}

// Stops at the first failure. If the second of three Tavs fails, the first keeps its registered
// mark and is unregistered by the destructor, the second is deleted here, and the third stays
// unmarked and is skipped later.
bool WebService::RegisterTavs(TavMap& tavs, StatusChain& status) {
  for (auto entry = tavs.begin(); entry != tavs.end(); ++entry) {
    tavApplicationServer_->RegisterTav(serviceHandle_, entry->second.get(), status);
    if (status.IsError()) {
      // The service is not loaded after this; nothing may find the Tav.
      ScopedLock lock(mapLock_);
      wsTavNames_.clear();
      auxTavNames_.clear();
      tavs.erase(entry);
      return false;
    }
    entry->second->setRegistered(true);
  }
  return true;
}

// After the first failure the later unregistrations see the error and do nothing.
void WebService::UnregisterTavs(TavMap& tavs, StatusChain& status) {
  if (tavApplicationServer_ == nullptr) return;
  for (auto& entry : tavs) {
    if (entry.second->isRegistered()) {
      tavApplicationServer_->UnregisterTav(serviceHandle_, entry.second.get(), status);
    }
  }
}

// ---- life cycle ----

// By name and by where it was loaded from, so a user package of that name
// gains nothing.
bool WebService::IsSysAdminService() const {
  return serviceName_ == kSysAdminServiceName && registry_.IsSystemService(*this);
}

// Goes on after a failure, so one bad Tav does not keep the others from being run or stopped. The
// engine pointer is needed as soon as there is an auxiliary Tav.
int WebService::ForEachAuxTav(bool run) {
  int failures = 0;
  for (auto& entry : auxTavs_) {
    StatusChain own;
    if (run) {
      tavApplicationServer_->RunAUXTav(serviceHandle_, entry.second.get(), own);
    } else {
      tavApplicationServer_->StopAUXTav(serviceHandle_, entry.second.get(), own);
    }
    if (own.IsError()) ++failures;
  }
  return failures;
}

void WebService::Start(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::Start");
  if (status.IsError() || getServiceState() == kStateStarted) return;
  // A failure leaves the state as it was and is not written to status, so a caller learns of it
  // only through getServiceState.
  if (!BringUp(&WebService::CallDLLInit)) return;
  if (serviceType_ == kServiceCRest && IsSysAdminService()) {
    // Handing over the manager has a status of its own: the service counts as started even when
    // this fails.
    StatusChain own;
    CallDLLSetSysAdminManager(serviceName_, registry_.getSysAdminManager(), own);
  }
  setServiceState(kStateStarted);
}

void WebService::Resume(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::Resume");
  if (status.IsError() || getServiceState() == kStateStarted) return;
  if (BringUp(&WebService::CallDLLResume)) setServiceState(kStateStarted);
}

// The entry is CallDLLInit or CallDLLResume and matters only for C_REST; other types ignore it. A
// C_REST service without a library also counts as up, because the entry then leaves its status
// clean.
bool WebService::BringUp(void (WebService::*libraryEntry)(StatusChain&)) {
  if (serviceType_ != kServiceCRest) return ForEachAuxTav(true) == 0;
  StatusChain own;
  (this->*libraryEntry)(own);
  return own.IsOk();
}

void WebService::PauseRequest(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::PauseRequest");
  if (status.IsError() || getServiceState() != kStateStarted || IsSysAdminService()) return;
  int failures = ForEachAuxTav(false);
  if (serviceType_ == kServiceCRest) {
    StatusChain own;
    CallDLLPause(own);
    if (own.IsError()) ++failures;
  }
  // A single failure keeps the service in the started state, so it goes on taking requests.
  // Running calls are not waited for.
  if (failures == 0) setServiceState(kStateStopping);
}

void WebService::StopRequest(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::StopRequest");
  if (status.IsError() || getServiceState() != kStateStarted) return;
  if (serviceType_ == kServiceCRest) {
    StatusChain own;
    CallDLLFinalize(own);
    setServiceState(kStateStopping);  // whatever Finalize answered
    return;
  }
  if (ForEachAuxTav(false) == 0) setServiceState(kStateStopping);
}

void WebService::HammerStop(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::HammerStop");
  // C_REST calls are not ended through the engine, so for that type this returns at once, without
  // a wait.
  if (status.IsError() || serviceType_ == kServiceCRest) return;
  StatusChain stop;
  // Does nothing when the service has already left the started state, as after StopWithin.
  StopRequest(stop);
  // Has no time limit: it ends only when no call is counted. A call that needs 250 ms to end sees
  // aborts at about 0, 100 and 200 ms.
  do {
    StatusChain abort;
    if (tavApplicationServer_ != nullptr) tavApplicationServer_->HammerStop(serviceHandle_, abort);
  } while (!WaitOnNoActiveThreads(kHammerRepeatMs));
}

void WebService::StopWithin(uint32_t timeoutMs) {
  StatusChain own;
  StopRequest(own);
  // On a time-out a C_REST service may still have calls running when this method returns, since
  // HammerStop leaves that type alone.
  if (!WaitOnNoActiveThreads(timeoutMs)) {
    StatusChain hammer;
    HammerStop(hammer);
  }
}

ServiceState WebService::getServiceState() const { return serviceState_.load(); }

void WebService::setServiceState(ServiceState state) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::setServiceState");
  {
    // Written, so a request counted as started is counted before the state
    // leaves "started" and a stop's wait then sees it.
    ReadMostlyLock::Writing lock(callLock_);
    serviceState_.store(state);
  }
  // callLock_ is released by now, so the event handlers do not run while calls are held off.
  // States without a case below are not reported.
  ServiceStatusEvents* events = registry_.getStatusEvents();
  if (events == nullptr) return;
  switch (state) {
    case kStateStarted: events->EventServiceResumed(serviceHandle_); break;
    case kStateInstalled: events->EventServiceLoaded(*this); break;
    case kStateStopping: events->EventServicePaused(serviceHandle_); break;
    case kStateStopped: events->EventServiceStopped(serviceHandle_); break;
    default: break;
  }
}

// ---- calls in progress ----

void WebService::IncrementActiveThreadCnt() {
  // The read side is enough for a change of the count: many threads may raise it side by side, and
  // only someone who needs an exact sum has to hold them off.
  ReadMostlyLock::Reading lock(callLock_);
  activeCalls_.Raise();
}

void WebService::DecrementActiveThreadCnt() {
  {
    ReadMostlyLock::Reading lock(callLock_);
    if (activeCalls_.TryLower()) {
      // Tested after the count is lowered. A waiter registers itself before it sums, so either its
      // sum already lacks this call or the waiter is seen here and woken.
      if (idleWaiters_.load() != 0) callEnded_.Set();
      return;
    }
  }
  // None seen while other processors count: look again with them held off,
  // where none means none (a decrement with no call left changes nothing).
  ReadMostlyLock::Writing lock(callLock_);
  activeCalls_.TryLower();
  if (idleWaiters_.load() != 0) callEnded_.Set();
}

bool WebService::TryHoldRequestWorker(int32_t share) {
  // Adds first and tests the old value, so holders cannot exceed the share. With a share of 2, old
  // values 0 and 1 succeed; a third caller reads 2, takes its addition back and gets false. Only a
  // true result is to be paired with ReleaseRequestWorker.
  if (requestWorkers_.fetch_add(1, std::memory_order_relaxed) < share) return true;
  requestWorkers_.fetch_sub(1, std::memory_order_relaxed);
  return false;
}

void WebService::ReleaseRequestWorker() { requestWorkers_.fetch_sub(1, std::memory_order_relaxed); }

bool WebService::IncrementActiveThreadCntIfStarted() {
  ReadMostlyLock::Reading lock(callLock_);
  // Tested under the same lock as the count, so the state cannot change in between. A false result
  // counted nothing and must not be followed by a decrement.
  if (serviceState_.load() != kStateStarted) return false;
  activeCalls_.Raise();
  return true;
}

bool WebService::NoActiveCalls() {
  // No call counts or ends meanwhile: the sum is exact.
  ReadMostlyLock::Writing lock(callLock_);
  if (activeCalls_.Sum() == 0) return true;
  // Cleared while the write lock still holds off every ending call. After the lock's release, the
  // last call could end and signal just before the reset, and the waiter would miss it.
  callEnded_.Reset();
  return false;
}

bool WebService::WaitOnNoActiveThreads(uint32_t timeoutMs) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::WaitOnNoActiveThreads");
  // Counted before the first look, so every call that ends after it signals.
  struct Waiting {
    explicit Waiting(std::atomic<int>& waiters) : waiters_(waiters) { ++waiters_; }
    ~Waiting() { --waiters_; }
    std::atomic<int>& waiters_;
  } waiting(idleWaiters_);
  // A fixed deadline, so that wake-ups do not stretch the wait: with 1000 ms, a wake-up after 400
  // ms leaves at most 600 ms for the next wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!NoActiveCalls()) {
    if (timeoutMs == kWaitForever) {
      callEnded_.Wait();
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !callEnded_.Wait(static_cast<uint32_t>(left.count()))) {
      // One last look, since the final call may have ended just as the time ran out. With a
      // timeout of 0 the method therefore looks without waiting.
      return NoActiveCalls();
    }
  }
  return true;
}

// ---- Tav lookups ----

namespace {

// 0 means that no Tav has the name; GetTavHandleByName relies on it to go on to the auxiliary
// Tavs.
uint32_t FindByName(const std::map<WString, uint32_t>& names, const WString& name) {
  const auto found = names.find(name);
  return found != names.end() ? found->second : 0;
}

}  // namespace

uint32_t WebService::GetWSTavHandleByName(const WString& name) {
  return FindByName(wsTavNames_, name);
}

uint32_t WebService::GetAuxTavHandleByName(const WString& name) {
  return FindByName(auxTavNames_, name);
}

uint32_t WebService::GetTavHandleByName(const WString& name) {
  const uint32_t handle = FindByName(wsTavNames_, name);
  return handle != 0 ? handle : FindByName(auxTavNames_, name);
}

bool WebService::MatchServiceAlias(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::MatchServiceAlias");
  if (status.IsError()) return false;
  return aliases_.count(name) != 0;
}

bool WebService::MatchSpecificServer(const char* hostName, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagWebService, "WebService::MatchSpecificServer");
  if (status.IsError()) return false;
  // An empty set means the service is bound to no particular host and matches every one, even a
  // null name. Otherwise the name must be in the set, letter case ignored.
  return specificServers_.empty() ||
         (hostName != nullptr && specificServers_.count(WString(hostName)) != 0);
}

// ---- the service library ----

void WebService::CallDLLRun(belmix::ITavInfo* tavInfo, uint32_t requestId, StatusChain& status) {
  // In this and the other library calls, a missing library is no error: nothing is called and
  // status stays clean. An error already in status also skips the call.
  if (status.IsOk() && dllContainer_ != nullptr) dllContainer_->Run(tavInfo, requestId, status);
}

void WebService::CallDLLInit(StatusChain& status) {
  if (status.IsOk() && dllContainer_ != nullptr) dllContainer_->Init(status);
}

void WebService::CallDLLPause(StatusChain& status) {
  if (status.IsOk() && dllContainer_ != nullptr) dllContainer_->Pause(status);
}

void WebService::CallDLLResume(StatusChain& status) {
  if (status.IsOk() && dllContainer_ != nullptr) dllContainer_->Resume(status);
}

void WebService::CallDLLFinalize(StatusChain& status) {
  if (status.IsOk() && dllContainer_ != nullptr) dllContainer_->Finalize(status);
}

void WebService::CallDLLSetSysAdminManager(const WString& name, SysAdminManager* manager,
                                           StatusChain& status) {
  if (status.IsOk() && dllContainer_ != nullptr) {
    dllContainer_->LoadSetSysAdminManagerFnPtr(name, manager, status);
  }
}

// ---- texts ----

const wchar_t* WebService::getServiceTypeString(uint32_t type) {
  // Types count from 1, so 1 gives Zorv_REST and 4 gives SOAP_DOC_LIT; 0 and 5 fall outside the
  // table and give the fallback text.
  return type >= 1 && type <= std::size(kTypeDisplayNames) ? kTypeDisplayNames[type - 1]
                                                           : L"UKNOWN_SERVICE_TYPE";
}

ServiceType WebService::getServiceTypeFromString(const char* text) {
  const WString wide(text);
  for (uint32_t i = 0; i < belmix::WebServiceConstants::kServiceTypeCount; ++i) {
    if (wide == belmix::WebServiceConstants::ServiceTypeNames[i]) {
      // The position in the name table decides the type: the first name gives 1, the second 2. The
      // table must therefore keep the order of the type's values.
      return static_cast<ServiceType>(i + 1);
    }
  }
  return kServiceInvalid;
}

void WebService::GetRoutingTemplateData(WString& xml, StatusChain& status) const {
  router_.GetRoutingTemplateData(xml, status);
}

}  // namespace tarvel
