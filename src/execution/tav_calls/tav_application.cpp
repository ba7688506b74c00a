/*
 * Connects one service to a run-time engine and passes each Tav operation on to the manager
 * registered under that Tav's name. Construction tries the engine of the running process first and
 * loads one by version only when that fails or does not match. Registration and removal change the
 * map under the writing lock; other operations hold the reading lock just long enough to take
 * shares of managers, then work on them with no lock held. Failures travel in the StatusChain, and
 * apart from HammerStop the public Tav operations return at once when it already carries an error.
 */
#include "execution/tav_calls/tav_application.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "execution/engine_bridge/app_ref.h"
#include "execution/engine_bridge/app_ref_factory.h"
#include "execution/engine_bridge/engine_list.h"
#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_handle_text.h"
#include "execution/tav_calls/tav_environment.h"
#include "execution/tav_calls/tav_instance_manager.h"
#include "hj/brx/guid.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/registry.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

constexpr uint32_t kContextFlags = 8;        // a context of the service's own
constexpr uint32_t kVersionTextLimit = 111;  // characters of the version text used

// The engine's version text (application property 2); false when unread.
bool ReadEngineVersion(I_AppRef& appRef, NString* version) {
  KRHandle handle = nullptr;
  uint32_t error = 0;
  if (appRef.GetPropertyHandle(KR_APP_PROP_VERSION_TEXT, &handle, &error) != S_OK) return false;
  const KRCIntFunctions functions(appRef.GetCIntFunctionTable());
  *version = ReadHandleText(functions, handle);
  // The text is read into version first, because the handle must not be used once it has been
  // given back.
  DisposeHandle(functions, handle);
  return true;
}

}  // namespace

// A null krVersion is kept as an empty text. The environment is held by reference and handed to
// every manager, so it must outlive the application.
TavApplication::TavApplication(const WString& name, uint32_t serviceHandle, const char* krVersion,
                               bool /*debug*/, const TavEnvironment& environment,
                               StatusChain& status)
    : name_(name),
      serviceHandle_(serviceHandle),
      krVersion_(krVersion != nullptr ? krVersion : ""),
      environment_(environment) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::TavApplication");
  // An error passed in leaves pAppRef_ null and both context names empty; the destructor copes
  // with that state.
  if (status.IsError()) return;
  contextName_ = WString(L"KRWebServices_") + name_ + L"_" + hj::brx::Guid().ToString();
  // Kept as a member because the engine calls take its c_str() pointer, which stays valid as long
  // as this text is not changed.
  narrowContextName_ = NString(contextName_);
  OpenEngineApplication(status);
}

// The host's engine when its version is the one wanted, else the engine of
// that version.
void TavApplication::OpenEngineApplication(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::OpenEngineApplication");
  // Takes at most 111 characters: a text of 40 is used whole, one of 200 is cut to its first 111
  // before it is stripped.
  const NString limited(krVersion_.c_str(), krVersion_.Length() < kVersionTextLimit
                                                ? krVersion_.Length()
                                                : kVersionTextLimit);
  const NString wanted = StripKRVersion(limited.c_str(), status);
  const char* context = narrowContextName_.c_str();
  NString folder;
  uint32_t error = 0;
  // The order matters: OpenHostEngine fills folder when the host's version does not match, and
  // OpenVersionEngine then uses it. When the host gives no engine at all, folder is still empty
  // and the version engine is tried with that.
  if (!OpenHostEngine(wanted, &folder, scope, status) &&
      !OpenVersionEngine(wanted, folder, scope, &error)) {
    scope.Error(
        "Attempt to create pAppRef_ failed; err=[%d] context=[%s] wsHandle=[%d] "
        "krVersionString=[%s]",
        static_cast<int>(error), context, static_cast<int>(serviceHandle_), wanted.c_str());
    // The versions already loaded go into the error text, so that an administrator can compare
    // them with the one wanted.
    const NString loaded = EngineList::LoadedVersions();
    hj::brx::SetErrorWithCause(status, kStatusAppNotCreated,
                               "no run-time engine of KorlanVersion [%s] can be loaded (engines "
                               "loaded now: %s)",
                               wanted.c_str(), loaded.IsEmpty() ? "none" : loaded.c_str());
    return;
  }
  HJ_TRACE(Logger(), kTagApplicationDetails, scope.Function(),
           "Created pAppRef_; contextName_=[%s] name_=[%s] wsHandle=[%d] "
           "krVersionString=[%s]",
           context, NString(name_).c_str(), static_cast<int>(serviceHandle_), wanted.c_str());
}

bool TavApplication::OpenHostEngine(const NString& wanted, NString* folder,
                                    const FunctionTraceScope& scope, StatusChain& status) {
  uint32_t error = 0;
  CreateAppRefInProcess(pAppRef_.Out(), &error, kAppRefCreateContext, narrowContextName_.c_str(),
                        nullptr, kContextFlags);
  // An error code or a null reference both count as no host engine. This way out leaves folder
  // untouched, since the registry is read only after a version mismatch.
  if (error != 0 || pAppRef_ == nullptr) {
    pAppRef_.Reset();
    return false;
  }
  NString hostVersion;
  // Both versions are stripped before they are compared, so only the part up to the second dot
  // counts: a host of "8.6.4" serves a wanted "8.6.1", as both become "8.6". A host version that
  // cannot be read counts as a mismatch.
  if (ReadEngineVersion(*pAppRef_, &hostVersion) &&
      std::strcmp(StripKRVersion(hostVersion.c_str(), status).c_str(), wanted.c_str()) == 0) {
    return true;
  }
  // A failed registry read leaves folder empty and an error in status, but does not end the
  // search: the caller still tries to load the wanted version.
  GetKRRunTimeDllPath(wanted, folder, status);
  HJ_TRACE(Logger(), kTagApplicationDetails, scope.Function(),
           "Attempting to load KR Run-Time from [%s]", folder->c_str());
  // The host's context is given back here, before the caller opens another engine into the same
  // member.
  pAppRef_.Reset();
  return false;
}

bool TavApplication::OpenVersionEngine(const NString& wanted, const NString& folder,
                                       const FunctionTraceScope& scope, uint32_t* error) {
  const char* context = narrowContextName_.c_str();
  CreateAppRefForVersion(wanted.c_str(), pAppRef_.Out(), error, false, kAppRefCreateContext,
                         context, folder.c_str(), kContextFlags, nullptr, nullptr, nullptr);
  // Only an error code leads to the second attempt, which passes a null folder. A null reference
  // without an error is not tried again and ends as a failure below.
  if (*error != 0) {
    HJ_TRACE(Logger(), kTagApplicationDetails, scope.Function(),
             "Loading KR Run-Time from [%s] failed, err=[%d], trying search paths", folder.c_str(),
             static_cast<int>(*error));
    CreateAppRefForVersion(wanted.c_str(), pAppRef_.Out(), error, false, kAppRefCreateContext,
                           context, nullptr, kContextFlags, nullptr, nullptr, nullptr);
  }
  if (*error == 0 && pAppRef_ != nullptr) return true;
  pAppRef_.Reset();
  return false;
}

TavApplication::~TavApplication() {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::~TavApplication");
  std::map<WString, hj::brx::SpreadShare<TavInstanceManager>> managers;
  {
    // The map is emptied under the lock but its managers are destroyed after it, as ending an
    // auxiliary Tav can wait for a thread.
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    managers.swap(managers_);
  }
  managers.clear();  // each ends its auxiliary Tav and gives back its reference
  if (pAppRef_ == nullptr) return;
  // Released after the managers, because each was built with the plain pointer from
  // pAppRef_.Get().
  pAppRef_.Reset();
  HJ_TRACE(Logger(), kTagApplicationDetails, scope.Function(),
           "Released pAppRef_; contextName_=[%s] name_=[%s] wsHandle=[%d]",
           narrowContextName_.c_str(), NString(name_).c_str(), static_cast<int>(serviceHandle_));
}

void TavApplication::RegisterTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::RegisterTav");
  if (status.IsError()) return;
  try {
    auto manager = std::make_shared<TavInstanceManager>(serviceHandle_, pAppRef_.Get(), tavInfo,
                                                        environment_, status);
    if (status.IsError()) return;  // the failed manager goes with the pointer
    hj::brx::SpreadShare<TavInstanceManager> shared(manager);
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    // A new name gets an empty share that is swapped for the manager; a name already present hands
    // its old manager to shared. As shared is declared before lock, it is destroyed after the lock
    // is released. Calls that still hold a share of the old manager finish on it.
    std::swap(shared, managers_[tavInfo->getName()]);  // one it replaces goes after the lock
  } catch (const std::bad_alloc&) {
    // Reached when memory runs out for the manager, its share or the map entry.
    scope.Error("new\tfailed,\tpNewTavInstanceManager");
    status.SetError(kStatusAllocationFailure);
    return;
  }
  HJ_TRACE(Logger(), kTagApplicationDetails, scope.Function(), "Registered Tav; tav=[%s]",
           NString(tavInfo->getName()).c_str());
}

void TavApplication::UnregisterTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::UnregisterTav");
  if (status.IsError()) return;
  const NString name(tavInfo->getName());
  hj::brx::SpreadShare<TavInstanceManager> manager;
  {
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    auto found = managers_.find(tavInfo->getName());
    if (found == managers_.end()) {
      scope.Error("Attempt\tto Unregister unknown Tav, tavName=[%s]", name.c_str());
      status.SetError(kStatusUnknownTav);
      return;
    }
    // Moved out first, so that erasing the entry does not end the manager while the lock is held.
    manager = std::move(found->second);
    managers_.erase(found);
  }
  // Outside the lock: it may wait for an auxiliary Tav's thread.
  manager = hj::brx::SpreadShare<TavInstanceManager>();
  HJ_TRACE(Logger(), kTagApplicationDetails, scope.Function(), "Unregistered Tav; tav=[%s]]",
           name.c_str());
}

std::shared_ptr<TavInstanceManager> TavApplication::Find(const WString& tavName) {
  hj::brx::ReadMostlyLock::Reading lock(lock_);
  auto found = managers_.find(tavName);
  // The share is taken while the reading lock is held; otherwise UnregisterTav could drop the
  // manager between the lookup and the share.
  return found != managers_.end() ? found->second.Share() : nullptr;
}

std::shared_ptr<TavInstanceManager> TavApplication::FindOrReport(const belmix::TavInfo& tavInfo,
                                                                 const FunctionTraceScope& scope,
                                                                 const char* unknownLine,
                                                                 StatusChain& status) {
  std::shared_ptr<TavInstanceManager> manager = Find(tavInfo.getName());
  if (manager == nullptr) {
    // unknownLine is a format text and must hold exactly one %s, for the Tav's name.
    scope.Error(unknownLine, NString(tavInfo.getName()).c_str());
    status.SetError(kStatusUnknownTav);
  }
  return manager;
}

std::shared_ptr<TavInstanceManager> TavApplication::FindManagerForTest(const WString& tavName) {
  return Find(tavName);
}

void TavApplication::RunTav(belmix::TavInfo* request, StatusChain& status, TavCallAbort* abort) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::RunTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavInstanceManager> manager =
      FindOrReport(*request, scope, "Attempt\tto Run Tav=[%s] with\tunknown\ttavName", status);
  if (manager == nullptr) return;
  // The local shared pointer keeps the manager alive until the run returns, even if the Tav is
  // unregistered or replaced meanwhile.
  manager->RunTav(request, status, abort);
}

void TavApplication::RunAUXTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::RunAUXTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavInstanceManager> manager =
      FindOrReport(*tavInfo, scope, "Attempt\tto Run AUX Tav=[%s] with\tunknown\ttavName", status);
  if (manager == nullptr) return;
  manager->RunAUXTav(tavInfo, status);
}

void TavApplication::StopAUXTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::StopAUXTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavInstanceManager> manager =
      FindOrReport(*tavInfo, scope, "Attempt to Stop AUX Tav=[%s] with unknown tavName", status);
  if (manager == nullptr) return;
  manager->StopAUXTav(tavInfo, status);
}

void TavApplication::CacheTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::CacheTav");
  if (status.IsError()) return;
  // Outside the lock: opening the Tav must not hold up the calls.
  const std::shared_ptr<TavInstanceManager> manager = Find(tavInfo->getName());
  // A Tav unregistered after the lookup is still cached on its old manager, which lives until this
  // share goes.
  if (manager != nullptr) manager->CacheTav(tavInfo, status);
}

void TavApplication::FlushTav(belmix::TavInfo* tavInfo, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::FlushTav");
  if (status.IsError()) return;
  const std::shared_ptr<TavInstanceManager> manager = Find(tavInfo->getName());
  if (manager != nullptr) manager->FlushTav(status);
}

// Runs even when the status passed in carries an error, so an earlier failure cannot prevent a
// hard stop.
void TavApplication::HammerStop(StatusChain& /*status*/) {
  FunctionTraceScope scope(Logger(), kTagApplication, "TavApplication::HammerStop");
  std::vector<std::shared_ptr<TavInstanceManager>> managers;
  {
    hj::brx::ReadMostlyLock::Reading lock(lock_);
    // The shares keep these managers alive through the stops below. A Tav registered after this
    // loop is not among them and is not stopped.
    for (const auto& entry : managers_) managers.push_back(entry.second.Share());
  }
  // Outside the lock: stopping an auxiliary Tav waits for its thread.
  for (const auto& manager : managers) {
    // A fresh status for each manager, so that an error from one does not carry over to the next;
    // these errors are not passed to the caller.
    StatusChain own;
    manager->HammerStop(own);
  }
}

NString TavApplication::StripKRVersion(const char* text, StatusChain& /*status*/) {
  FunctionTraceScope scope(Logger(), kTagEngineVersion, "TavApplication::StripKRVersion");
  size_t length = 0;
  bool dotSeen = false;
  // Counts the characters to keep. In "8.6f1" the 'f' at index 3 ends the loop, giving "8.6"; in
  // "8.6.1" the second dot at index 3 does the same. "v8.6" stops at index 0 and gives an empty
  // text, as does null.
  for (; text != nullptr && text[length] != '\0'; ++length) {
    const char ch = text[length];
    if (ch == '.') {
      if (dotSeen) break;
      dotSeen = true;
    } else if (ch < '0' || ch > '9') {
      break;
    }
  }
  return NString(text != nullptr ? text : "", static_cast<uint32_t>(length));
}

void TavApplication::GetKRRunTimeDllPath(const NString& version, NString* path,
                                         StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagEngineVersion, "TavApplication::GetKRRunTimeDllPath");
  // path is assigned only after the value has been read, so a failure leaves the caller's text as
  // it was. Every exception from the read becomes kStatusUnexpected, which lets the search for an
  // engine go on.
  try {
    const hj::brx::osdep::RegKey key(hj::brx::osdep::RegKey::kLocalMachine,
                                     WString(L"Korlan Run-Time\\") + WString(version));
    *path = NString(key.GetStringValue(WString(L"Path")));
    HJ_TRACE_DETAIL(scope, "KR Run-Time path [%s] read from registry", path->c_str());
  } catch (const hj::brx::osdep::OSException&) {
    scope.Error("Attempt to read registry to find KR Run-Time dll version [%s] failed",
                version.c_str());
    status.SetError(kStatusUnexpected);
  } catch (...) {
    scope.Error("getStringValue: Exception is not explicitly handled.");
    status.SetError(kStatusUnexpected);
  }
}

}  // namespace tarvel
