/*
 * Turns runtime events into status points: the constructor loads the library and takes its
 * factory, a handler start creates the two global points, and service events add, change or delete
 * entries in data_. Service and Tav events test handlerRunning_ and data_ first, then run inside
 * Guarded with a status chain of their own, so neither exceptions nor status errors reach the
 * caller. The data lock covers an entry's lookup together with its use, while lock_ covers the
 * port and the global points. Library callbacks pass gate_ first, which the destructor closes
 * before it tears anything down.
 */
#include "publishing/status_manager.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/known_folders.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;
using hj::traceengine::TraceError;

// The text StartPublishingValues writes to the TarvelVersion point.
constexpr const wchar_t* kStatusFormatVersion = L"1.1";
constexpr const char* kLibraryFile = "hjmorvpce.dll";

// Runs an event's body so that no exception leaves the event.
template <typename Body>
void Guarded(const char* function, Body body) noexcept {
  // A return inside the body leaves only the lambda, not the event. As the function is noexcept,
  // an exception from the trace call in the handler would end the process.
  try {
    body();
  } catch (...) {
    TraceError(Logger(), function, "Exception is not explicitly handled.");
  }
}

// The format must hold exactly one %s, which takes the text.
void Detail(const char* function, const char* format, const char* text) {
  HJ_TRACE(Logger(), kTagStatusDetail, function, format, text);
}

}  // namespace

// A null data_ is what marks a failed construction: service and Tav events return on it before
// they reach the factory or an entry.
StatusManager::StatusManager(StatusChain& status) : version_(kStatusFormatVersion) {
  FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::StatusManager");
  if (status.IsError()) return;
  data_.reset(new (std::nothrow) status::StatusManagerData);
  if (data_ == nullptr) {
    scope.Error("StatusManagerData: Memory allocation failed");
    status.SetError(kStatusAllocationFailure);
    return;
  }
  loadLibrary(status);
  // The data was allocated before the load, so it has to be dropped again here to turn those
  // events off.
  if (status.IsError()) {
    data_.reset();
    return;
  }
  HJ_TRACE_DETAIL(scope, "Global StatusManager created");
}

void StatusManager::loadLibrary(StatusChain& status) {
  const char* function = "StatusManager::StatusManager";
  // Declared outside the try so that the handler can name it; it is still empty there if finding
  // the shared folder threw.
  WString path;
  try {
    path = hj::brx::osdep::JoinPath(hj::brx::osdep::GetHJSharedDir64(), WString(kLibraryFile));
    // Written on every start: a detail, not an error.
    HJ_TRACE(Logger(), kTagStatusDetail, function, "Loading [%s]", NString(path).c_str());
    library_.reset(new (std::nothrow) hj::brx::osdep::SharedLibrary(path, true, false));
    if (library_ == nullptr) {
      status.SetError(kStatusAllocationFailure);
      return;
    }
    const auto getFactory = reinterpret_cast<hj::morvctrlenv::GetServerPointFactoryFunction>(
        library_->GetProcAddress(hj::morvctrlenv::kGetServerPointFactoryExport, false));
    // Stays null if the call sets nothing. The throw below then takes the same way out as a failed
    // load, so both are traced with the path and give the same status.
    hj::morvctrlenv::ISarnServerPointFactory* factory = nullptr;
    getFactory(&factory);
    factory_ = status::FactoryRef::Adopt(factory);
    if (!factory_)
      HJ_THROW(hj::brx::exception::InitializationFailure());  // the library gave no factory
  } catch (...) {
    // The path goes with the error: the line that names it on a healthy start is a detail.
    TraceError(
        Logger(), function,
        "hj::morvctrlenv::ISarnServerPointFactory::Get()Exception is not explicitly handled; "
        "library [%s]",
        NString(path).c_str());
    status.SetError(kStatusPointException);
  }
}

// Keep the order of these steps. Left to member destruction, library_ would go before data_, which
// is declared ahead of it, and the entries would release points of a library already gone. The
// writer is declared first and so outlives them all.
StatusManager::~StatusManager() {
  FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::~StatusManager");
  gate_.Close();
  // Entries left behind release their points before the library goes.
  data_.reset();
  adminServer_.Reset();
  tarvelVersion_.Reset();
  factory_.Reset();
  library_.reset();
  HJ_TRACE_DETAIL(scope, "Global StatusManager destroyed");
}

void StatusManager::RequestDataChange() {
  status::ReceiverGate::Pass pass(gate_);
  if (pass.IsOpen())
    HJ_TRACE(Logger(), kTagStatusDetail, "StatusManager::RequestDataChange",
             "RequestDataChange called");
}

void StatusManager::StartPublishingValues() {
  // The pass has to live for the whole call, not just for the test, since the body uses members
  // that the destructor resets after closing the gate.
  status::ReceiverGate::Pass pass(gate_);
  if (!pass.IsOpen()) return;
  Guarded("StatusManager::StartPublishingValues", [&] {
    WString port;
    status::PointRef adminServer, tarvelVersion;
    {
      // Copies, so that the library is called without the lock.
      ScopedLock lock(lock_);
      port = serverPort_;
      adminServer = adminServer_;
      tarvelVersion = tarvelVersion_;
    }
    // Each write gets its own chain, so an error from the port is not carried into the version's
    // write.
    StatusChain portStatus;
    notifyDataChange(adminServer, port, portStatus);
    StatusChain versionStatus;
    notifyDataChange(tarvelVersion, version_, versionStatus);
    HJ_TRACE(Logger(), kTagStatusDetail, "StatusManager::StartPublishingValues",
             "StartPublishingValues called");
  });
}

void StatusManager::StopPublishingValues() {
  status::ReceiverGate::Pass pass(gate_);
  if (pass.IsOpen())
    HJ_TRACE(Logger(), kTagStatusDetail, "StatusManager::StopPublishingValues",
             "StopPublishingValues called");
}

// Puts the name under the root folder and hands over this manager as the point's receiver, which
// is how the library comes to call StartPublishingValues and its siblings.
status::PointRef StatusManager::createStringVariable(const wchar_t* name, uint32_t flagA,
                                                     uint8_t flagB, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::createStringVariable");
  return status::CreatePoint(factory_.Get(), status::kRootFolder + WString(name),
                             VarData::kUnicodeText, flagA, this, flagB, status,
                             "StatusManager::createStringVariable");
}

// Takes the point by value, so the write works on its own reference even if a handler start
// replaces the member meanwhile.
void StatusManager::notifyDataChange(status::PointRef point, const WString& text,
                                     StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::notifyDataChange");
  status::WritePoint(std::move(point), VarData(text), status);
}

void StatusManager::EventWebServiceHandlerStart() {
  Guarded("StatusManager::EventWebServiceHandlerStart", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager,
                             "StatusManager::EventWebServiceHandlerStart");
    ScopedLock lock(lock_);
    // Events read the flag without the lock, so a service may be loaded before the two points
    // below exist. Its entry needs only the factory, not these points.
    handlerRunning_ = true;
    StatusChain adminStatus;
    adminServer_ = createStringVariable(L"AdminServer", 1, 0, adminStatus);
    StatusChain versionStatus;
    tarvelVersion_ = createStringVariable(L"TarvelVersion", 1, 0, versionStatus);
    HJ_TRACE_DETAIL(scope, "Web Service Handler Started");
  });
}

// Only the flag changes: entries and points stay until they are replaced or the manager is
// destroyed. An event already past its test of the flag still runs to its end.
void StatusManager::EventWebServiceHandlerStop() {
  Guarded("StatusManager::EventWebServiceHandlerStop", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager,
                             "StatusManager::EventWebServiceHandlerStop");
    ScopedLock lock(lock_);
    handlerRunning_ = false;
    HJ_TRACE_DETAIL(scope, "Web Service Handler Stopped");
  });
}

void StatusManager::SetServerPort(const char* port) {
  Guarded("StatusManager::SetServerPort", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::SetServerPort");
    const WString text{NString(port)};
    status::PointRef adminServer;
    {
      ScopedLock lock(lock_);
      // The first text wins: after "8080", a later "9090" returns here and the point keeps "8080".
      // An empty text is not stored, so a real port can still follow it.
      if (!serverPort_.IsEmpty() || text.IsEmpty()) return;
      serverPort_ = text;
      adminServer = adminServer_;
    }
    // Written after the lock is released. A port that comes before the handler start is kept in
    // serverPort_, and StartPublishingValues sends it once the point exists.
    StatusChain status;
    notifyDataChange(std::move(adminServer), text, status);
  });
}

// The test comes first so that an inactive manager never takes the service's map lock. The
// snapshot is made inside Guarded because its copies may throw, and the map lock is free again
// before the data lock is taken.
void StatusManager::EventServiceLoaded(WebService& service) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded("StatusManager::EventServiceLoaded",
          [&] { EventServiceLoaded(status::SnapshotOf(service)); });
}

void StatusManager::EventServiceLoaded(const status::ServiceSnapshot& service) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded("StatusManager::EventServiceLoaded", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::EventServiceLoaded");
    const NString name(service.name);
    HJ_TRACE_DETAIL(scope, "Service %s loaded.", name.c_str());
    StatusChain status;
    // Built before the data lock is taken, so that creating its points does not hold up events of
    // other services.
    std::unique_ptr<status::ServiceEntry> entry(
        new (std::nothrow) status::ServiceEntry(service, factory_.Get(), writer_, status));
    if (entry == nullptr) {
      scope.Error("new\tfailed for pNewServiceEntry; name=[%s] handle=[%d]", name.c_str(),
                  static_cast<int>(service.handle));
      return;
    }
    // The half-built entry is deleted on return and never reaches the map.
    if (status.IsError()) return;
    // The duplicate test and the insert happen under one hold of the data lock.
    if (data_->insertServiceEntry(std::move(entry)) != nullptr) {
      // The refused entry was handed back and is already deleted here, after the data lock was
      // released; the entry in the map is unchanged. The trace uses the snapshot's name and
      // handle, as the pointer was moved from in either case.
      scope.Error("Illegal service reload; name=[%s] handle=[%d]", name.c_str(),
                  static_cast<int>(service.handle));
      return;
    }
    HJ_TRACE_DETAIL(scope, "Service Entry %s added to serviceEntryMap_.", name.c_str());
  });
}

void StatusManager::EventServiceUnloaded(uint32_t serviceHandle) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded("StatusManager::EventServiceUnloaded", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::EventServiceUnloaded");
    // Exclusive from the lookup through the removal, so no Tav call can still be using the entry
    // when it is deleted.
    hj::brx::ReadMostlyLock::Writing lock(data_->DataLock());
    StatusChain status;
    status::ServiceEntry* entry = data_->getServiceEntryByHandle(serviceHandle, status);
    if (entry == nullptr) {
      scope.Error("Service unload event posted, but service not found; handle=[%d]",
                  static_cast<int>(serviceHandle));
      return;
    }
    // Has to come before the removal, which deletes the entry and its name.
    HJ_TRACE_DETAIL(scope, "Service %s unloaded.", NString(entry->Name()).c_str());
    data_->removeServiceEntryByHandle(serviceHandle, status);
  });
}

void StatusManager::EventServiceStopped(uint32_t serviceHandle) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded("StatusManager::EventServiceStopped", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::EventServiceStopped");
    hj::brx::ReadMostlyLock::Writing lock(data_->DataLock());
    StatusChain status;
    data_->removeServiceEntryByHandle(serviceHandle, status);  // an unknown handle is no error here
  });
}

// The found text needs a %s for the service name, the missing text a %d for the handle. A missing
// service is only a detail here, unlike in the Tav and unload events, which write an error.
void StatusManager::forwardToEntry(uint32_t serviceHandle, EntryOperation operation,
                                   const char* function, const char* found, const char* missing) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded(function, [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, function);
    // Shared is enough, as the map does not change; the entry guards its own values against other
    // events.
    hj::brx::ReadMostlyLock::Reading lock(data_->DataLock());
    StatusChain status;
    status::ServiceEntry* entry = data_->getServiceEntryByHandle(serviceHandle, status);
    if (entry == nullptr) {
      HJ_TRACE(Logger(), kTagStatusDetail, function, missing, static_cast<int>(serviceHandle));
      return;
    }
    Detail(function, found, NString(entry->Name()).c_str());
    (entry->*operation)(status);
  });
}

void StatusManager::EventServicePaused(uint32_t serviceHandle) {
  forwardToEntry(serviceHandle, &status::ServiceEntry::pause, "StatusManager::EventServicePaused",
                 "Service %s paused.", "Event pause posted, but service not found. Handle: [%d]");
}

void StatusManager::EventServiceResumed(uint32_t serviceHandle) {
  forwardToEntry(serviceHandle, &status::ServiceEntry::resume, "StatusManager::EventServiceResumed",
                 "Service %s resumed.", "Event resume posted, but service not found. Handle: [%d]");
}

void StatusManager::EventServiceResetStatistics(uint32_t serviceHandle) {
  forwardToEntry(serviceHandle, &status::ServiceEntry::resetStatistics,
                 "StatusManager::EventServiceResetStatistics", "Service %s statistics reset.",
                 "Event reset statistics posted, but service not found. Handle: [%d]");
}

void StatusManager::EventTavInstanceBegin(uint32_t serviceHandle, const WString& tavName) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded("StatusManager::EventTavInstanceBegin", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::EventTavInstanceBegin");
    hj::brx::ReadMostlyLock::Reading lock(data_->DataLock());
    // A fresh chain is needed for each event, because the lookup returns null at once on a chain
    // that already holds an error.
    StatusChain status;
    status::ServiceEntry* entry = data_->getServiceEntryByHandle(serviceHandle, status);
    if (entry == nullptr) {
      scope.Error("TavInstanceBegin event posted, but service not found; handle=[%d]",
                  static_cast<int>(serviceHandle));
      return;
    }
    // The entry pointer is good only while the shared hold lasts, so the call must stay inside
    // this scope.
    entry->EventTavInstanceBegin(tavName, status);
    HJ_TRACE_DETAIL(scope, "Tav %s exec begun.", NString(tavName).c_str());
  });
}

void StatusManager::EventTavInstanceEnd(uint32_t serviceHandle, const WString& tavName,
                                        hj::brx::AbsTime duration) {
  if (!handlerRunning_ || data_ == nullptr) return;
  Guarded("StatusManager::EventTavInstanceEnd", [&] {
    FunctionTraceScope scope(Logger(), kTagStatusManager, "StatusManager::EventTavInstanceEnd");
    hj::brx::ReadMostlyLock::Reading lock(data_->DataLock());
    StatusChain status;
    status::ServiceEntry* entry = data_->getServiceEntryByHandle(serviceHandle, status);
    if (entry == nullptr) {
      scope.Error("TavInstanceEnd event posted, but service not found; handle=[%d]",
                  static_cast<int>(serviceHandle));
      return;
    }
    // The duration goes to the entry as the caller measured it; begin and end are not paired here.
    entry->EventTavInstanceEnd(tavName, duration, status);
    HJ_TRACE_DETAIL(scope, "Tav %s exec complete.", NString(tavName).c_str());
  });
}

}  // namespace tarvel
