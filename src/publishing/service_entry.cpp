/*
 * Keeps one service's published values and its Tav entries, and writes them to the service's
 * server points. A change is stored under valueLock_ first and its points are marked through the
 * publisher afterwards; writePoints then runs on the event's thread or the writer's thread and
 * reads the stored values. The library calls back through the gate, which the destructor closes
 * before it takes anything apart. Without publishStatistics the entry creates no points and its
 * events return at once.
 */
#include "publishing/service_entry.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/abs_time_format.h"
#include "hj/brx/osdep/file_time.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel::status {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

// The two count points are created as kDouble, so their values must be doubles too.
VarData Count(uint32_t value) { return VarData(static_cast<double>(value)); }

// A time as the entries show it: the system's formats, whole seconds, local time.
VarData TimeText(const hj::brx::AbsTime& time) {
  return VarData(hj::brx::osdep::AbsTimeToString(time, nullptr, nullptr, 0,
                                                 hj::brx::osdep::kZoneLocal, false, nullptr));
}

}  // namespace

ServiceEntry::ServiceEntry(const ServiceSnapshot& service,
                           hj::morvctrlenv::ISarnServerPointFactory* factory, PointWriter& writer,
                           StatusChain& status)
    : handle_(service.handle),
      name_(service.name),
      publishStatistics_(service.publishStatistics),
      factory_(FactoryRef::Share(factory)),
      publisher_(writer, [this](uint32_t take, StatusChain& writeStatus) {
        // Runs later, on whichever thread publishes, and uses this; the destructor therefore stops
        // the publisher before the points go.
        writePoints(take, writeStatus);
      }) {
  FunctionTraceScope scope(Logger(), kTagServiceEntry, "ServiceEntry::ServiceEntry");
  // Filled in before the check for published statistics, so these values are set even in an entry
  // that has no points.
  fixed_.directory = VarData(service.directory);
  values_.state = VarData(WString(L"Loaded"));
  fixed_.type = VarData(service.type);
  fixed_.krVersion = VarData(WString(service.krVersion));
  fixed_.loadTime = fixed_.installTime = VarData(WString());
  if (!publishStatistics_ || status.IsError()) return;
  // A service named Orders gets the folder \\.\HJ_WebServices\Orders\, and each point's name is
  // appended to it. The closing backslash is needed because the names are simply joined.
  folder_ = kRootFolder + name_ + L"\\";
  setLastLoadTimeToNow(status);
  setInstallDate(service.directory, status);
  // From here on a failed creation leaves its error in status, and each later creation returns
  // null without calling the library.
  statePoint_ = createStringVariable(L"State", 1, status);
  directoryPoint_ = createStringVariable(L"Directory", 1, status);
  typePoint_ = createStringVariable(L"Type", 1, status);
  krVersionPoint_ = createStringVariable(L"Korlan Version", 1, status);
  loadTimePoint_ = createStringVariable(L"LoadTime", 1, status);
  loadCountPoint_ = createVariable(folder_, L"LoadCount", 1, VarData::kDouble, status);
  installTimePoint_ = createStringVariable(L"InstallTime", 1, status);
  totalInvokeCountPoint_ =
      createVariable(folder_, L"TotalInvokeCount", 1, VarData::kDouble, status);
  createTavEntries(service, writer, status);
  SetFolderAttribute(factory_.Get(), folder_, L"SMType", L"TT_WebService", status,
                     "ServiceEntry::ServiceEntry");
}

ServiceEntry::~ServiceEntry() {
  gate_.Close();      // no callback runs while the Tav entries and points go
  // Comes after the gate is closed: a StartPublishingValues still inside could post the publisher
  // to the writer again after it had been removed.
  publisher_.Stop();  // nor a write of the writer thread
  {
    ScopedLock lock(lock_);
    tavEntries_.clear();
  }
  // Released while the gate still stands: the library may call back until
  // the last of them is gone.
  for (PointRef* point :
       {&directoryPoint_, &statePoint_, &typePoint_, &krVersionPoint_, &loadTimePoint_,
        &loadCountPoint_, &installTimePoint_, &totalInvokeCountPoint_}) {
    point->Reset();
  }
}

void ServiceEntry::setLastLoadTimeToNow(StatusChain& status) {
  if (status.IsError()) return;
  try {
    // Formatted once and kept as text, so later passes repeat the load time and do not compute it
    // again.
    fixed_.loadTime = TimeText(hj::brx::AbsTime::Now());
  } catch (const hj::brx::exception::Exception& caught) {
    // The clock is outside what can be shown: the time stays empty.
    hj::traceengine::TraceError(Logger(), "ServiceEntry::setLastLoadTimeToNow",
                                "Exception %s caught.", caught.what());
  }
}

void ServiceEntry::setInstallDate(const WString& directory, StatusChain& status) {
  if (status.IsError()) return;
  const NString marker =
      hj::brx::osdep::JoinPath(NString(directory), NString("service_installed.txt"));
  // The last write time of service_installed.txt in the service's directory stands for the
  // installation time.
  const hj::brx::AbsTime written = hj::brx::osdep::GetFileLastWriteTime(WString(marker));
  // Set before the checks, so both a missing time and a time that cannot be formatted leave this
  // text in place.
  fixed_.installTime = VarData(WString(L"<unknown installation time>"));
  // AbsTimeMin is taken to mean that no time was found.
  if (written == hj::brx::AbsTimeMin) return;
  try {
    fixed_.installTime = TimeText(written);
  } catch (const hj::brx::exception::Exception& caught) {
    hj::traceengine::TraceError(Logger(), "ServiceEntry::setInstallDate", "Exception %s caught.",
                                caught.what());
  }
}

PointRef ServiceEntry::createStringVariable(const wchar_t* name, uint32_t flagA,
                                            StatusChain& status) {
  // Passes this as the receiver, so the library's callbacks for the point arrive at this entry.
  return CreatePoint(factory_.Get(), folder_ + name, VarData::kUnicodeText, flagA, this, 1, status,
                     "ServiceEntry::createStringVariable");
}

PointRef ServiceEntry::createVariable(const WString& folder, const wchar_t* name, uint32_t flagA,
                                      uint16_t kind, StatusChain& status) {
  // Checked here as well as in CreatePoint, so no trace line announces a point that will not be
  // created.
  if (status.IsError()) return PointRef();
  HJ_TRACE(Logger(), kTagServiceEntryDetail, "ServiceEntry::createVariable",
           "Svc (%s) Creating Variable [%ls]", NString(name_).c_str(), name);
  return CreatePoint(factory_.Get(), folder + name, kind, flagA, this, 1, status,
                     "ServiceEntry::createVariable");
}

void ServiceEntry::createTavEntries(const ServiceSnapshot& service, PointWriter& writer,
                                    StatusChain& status) {
  ScopedLock lock(lock_);
  for (const TavSnapshot& tav : service.tavs) {
    // An error ends the loop, but the entries already in the map stay there until the destructor
    // clears them.
    if (status.IsError()) return;
    // With nothrow, a failed allocation of the entry gives null and becomes a status code. An
    // exception from the TavEntry constructor would still pass through.
    std::unique_ptr<TavEntry> entry(
        new (std::nothrow) TavEntry(tav, folder_, name_, factory_.Get(), writer, status));
    if (entry == nullptr) {
      hj::traceengine::TraceError(Logger(), "ServiceEntry::ServiceEntry",
                                  "new failed for pTavEntry; name=[%s]", NString(name_).c_str());
      status.SetError(kStatusAllocationFailure);
      return;
    }
    // The entry whose constructor reported the error is not inserted; the unique_ptr destroys it
    // here.
    if (status.IsError()) return;
    // Of two names that differ only in case the first keeps its entry.
    if (tavEntries_.emplace(tav.name, std::move(entry)).second) {
      HJ_TRACE(Logger(), kTagServiceEntryDetail, "ServiceEntry::ServiceEntry",
               "TavEntry (%s) inserted into map tavEntries_", NString(tav.name).c_str());
    }
  }
}

ServiceEntry::Values ServiceEntry::Copy() {
  // Held for the copy only, so the library is called without this lock.
  std::lock_guard<std::mutex> lock(valueLock_);
  return values_;
}

void ServiceEntry::RequestDataChange() {
  // Held to the end of the callback, which makes the destructor's Close wait for it.
  ReceiverGate::Pass pass(gate_);
  if (pass.IsOpen()) {
    HJ_TRACE(Logger(), kTagServiceEntryDetail, "ServiceEntry::RequestDataChange",
             "RequestDataChange called");
  }
}

void ServiceEntry::StartPublishingValues() {
  ReceiverGate::Pass pass(gate_);
  if (!pass.IsOpen()) return;
  // The callback has no caller to report to, so a write error stays in this local status; the
  // publisher keeps the points dirty for the next event.
  StatusChain status;
  publishSelf(status);
  HJ_TRACE(Logger(), kTagServiceEntryDetail, "ServiceEntry::StartPublishingValues",
           "StartPublishingValues called");
}

void ServiceEntry::StopPublishingValues() {
  ReceiverGate::Pass pass(gate_);
  if (pass.IsOpen()) {
    HJ_TRACE(Logger(), kTagServiceEntryDetail, "ServiceEntry::StopPublishingValues",
             "StopPublishingValues called");
  }
}

void ServiceEntry::publishSelf(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceEntry, "ServiceEntry::publishSelf");
  if (!publishStatistics_) return;
  // Marks every point, so a reader that has just connected gets the unchanging values as well as
  // the counts.
  publish(kAll, status);
}

void ServiceEntry::publish(uint32_t points, StatusChain& status) {
  publisher_.Publish(points, status);
}

// Writes the points whose bits are set. After a refused write the remaining calls do nothing, and
// the publisher marks the whole set dirty again: if directory and state were due and state was
// refused, both are written next time.
void ServiceEntry::writePoints(uint32_t points, StatusChain& status) {
  const qdd::TimeValue stamp = NowStamp();
  // Copied after the publisher has taken the dirty bits. A change stored before this copy is
  // included, and one stored later marks its bit again, so no value is lost.
  const Values values = Copy();
  if ((points & kDirectory) != 0) WritePoint(directoryPoint_, fixed_.directory, stamp, status);
  if ((points & kState) != 0) WritePoint(statePoint_, values.state, stamp, status);
  if ((points & kType) != 0) WritePoint(typePoint_, fixed_.type, stamp, status);
  if ((points & kKrVersion) != 0) WritePoint(krVersionPoint_, fixed_.krVersion, stamp, status);
  if ((points & kLoadTime) != 0) WritePoint(loadTimePoint_, fixed_.loadTime, stamp, status);
  if ((points & kLoadCount) != 0)
    WritePoint(loadCountPoint_, Count(values.loadCount), stamp, status);
  if ((points & kInstallTime) != 0)
    WritePoint(installTimePoint_, fixed_.installTime, stamp, status);
  // The total is not part of the copy; it is worked out at the moment of writing.
  if ((points & kTotalInvokeCount) != 0)
    WritePoint(totalInvokeCountPoint_, Count(TotalInvokeCount()), stamp, status);
}

void ServiceEntry::setState(const wchar_t* state, StatusChain& status) {
  if (!publishStatistics_ || status.IsError()) return;
  // Built before the lock is taken, which keeps the locked part down to one assignment.
  const VarData text{WString(state)};
  {
    std::lock_guard<std::mutex> lock(valueLock_);
    values_.state = text;
  }
  // Must follow the release of valueLock_: this thread may do the writing itself, and Copy would
  // then lock the same non-recursive mutex again. Marking after storing also ensures that the pass
  // sees the new text.
  publish(kState, status);
}

// Changes the shown state only; the counts and the Tav entries are left as they are.
void ServiceEntry::pause(StatusChain& status) { setState(L"Paused", status); }

void ServiceEntry::resume(StatusChain& status) { setState(L"Active", status); }

void ServiceEntry::resetStatistics(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceEntry, "ServiceEntry::resetStatistics");
  if (!publishStatistics_ || status.IsError()) return;
  ScopedLock lock(lock_);
  // lock_ is taken before valueLock_; other code that needs both must keep this order.
  for (auto& named : tavEntries_) named.second->resetStatistics(status);
  {
    std::lock_guard<std::mutex> values(valueLock_);
    // Back to 1, not 0: the current load still counts.
    values_.loadCount = 1;
    // Records the sum reached so far and leaves begun_ itself running, so events that add to it at
    // the same time need not be stopped.
    begunAtReset_.store(begun_.Sum());
  }
  // The inner block has released valueLock_ by now, as the copy in writePoints requires. With an
  // error already in status nothing is written, but the points stay dirty for a later event.
  publishSelf(status);
}

TavEntry* ServiceEntry::findTavByName(const WString& tavName, StatusChain& status) {
  if (status.IsError()) return nullptr;
  const auto found = tavEntries_.find(tavName);
  // The map keeps ownership; the pointer is good only until the destructor clears the map.
  if (found != tavEntries_.end()) return found->second.get();
  status.SetError(kStatusNotFound);
  return nullptr;
}

TavEntry* ServiceEntry::findEventTav(const WString& tavName, const FunctionTraceScope& scope,
                                     StatusChain& status) {
  // The callers have already ruled out an earlier error, so null here means an unknown name, with
  // -67034 in status.
  TavEntry* tav = findTavByName(tavName, status);
  if (tav == nullptr) {
    scope.Error("Svc:Tav (%s:%s) Tav not found; handle=[%d]", NString(name_).c_str(),
                NString(tavName).c_str(), static_cast<int>(handle_));
  }
  return tav;
}

void ServiceEntry::EventTavInstanceBegin(const WString& tavName, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceEntry, "ServiceEntry::EventTavInstanceBegin");
  // Comes before the lookup, so without statistics an unknown Tav name is not reported either.
  if (!publishStatistics_ || status.IsError()) return;
  TavEntry* tav = findEventTav(tavName, scope, status);
  if (tav == nullptr) return;
  HJ_TRACE(Logger(), kTagStatusDetail, "ServiceEntry::EventTavInstanceBegin",
           "Svc:Tav (%s:%s) exec begin", NString(name_).c_str(), NString(tavName).c_str());
  tav->startInvocation(status);
  tav->incrementInvokeCount(status);
  // Counted before publishing, so the pass that follows can already show this call in the total.
  begun_.Add(1);
  // When three calls begin together, one thread writes and the other two may only mark their
  // points; the writer thread then covers both marks in a single pass.
  publishSelf(status);
}

void ServiceEntry::EventTavInstanceEnd(const WString& tavName, const hj::brx::AbsTime& duration,
                                       StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceEntry, "ServiceEntry::EventTavInstanceEnd");
  if (!publishStatistics_ || status.IsError()) return;
  TavEntry* tav = findEventTav(tavName, scope, status);
  if (tav == nullptr) return;
  // Only the Tav entry changes at an end. The service's own values stay the same, so publishSelf
  // is not called.
  tav->endInvocation(status);
  tav->postInvokeDuration(duration, status);
}

}  // namespace tarvel::status
