/*
 * Keeps the published variables of one service method in step with its calls. The constructor
 * creates the variables under the Tav's own folder. Call events then change the counters or a
 * processor's duration slot and pass publisher_ a bit mask of the points to write. The publisher
 * calls writePoints back, which reads the counters at that moment, so a written value is the
 * current one and not necessarily that of the event. Shutdown has a fixed order: gate, publisher,
 * then the points.
 */
#include "publishing/tav_entry.h"

#include <chrono>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/exception.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/common/web_service_constants.h"

namespace tarvel::status {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// A double holds every 32-bit count exactly, so nothing is lost in the conversion.
VarData Count(uint32_t value) { return VarData(static_cast<double>(value)); }

}  // namespace

TavEntry::TavEntry(const TavSnapshot& tav, const WString& serviceFolder, const WString& serviceName,
                   hj::morvctrlenv::ISarnServerPointFactory* factory, PointWriter& writer,
                   StatusChain& status)
    : folder_(serviceFolder + L"Tavs\\" + tav.name + L"\\"),
      serviceName_(serviceName),
      name_(tav.name),
      kind_(tav.kind),
      type_(WString(belmix::WebServiceConstants::MethodKindName(tav.kind))),
      isCached_(tav.autoLoad),
      factory_(FactoryRef::Share(factory)),
      publisher_(writer, [this](uint32_t take, StatusChain& writeStatus) {
        // The callback holds a bare this, so the publisher has to be stopped before the entry goes
        // away.
        writePoints(take, writeStatus);
      }) {
  FunctionTraceScope scope(Logger(), kTagTavEntry, "TavEntry::TavEntry");
  if (status.IsError()) return;
  HJ_TRACE(Logger(), kTagStatusDetail, "TavEntry::TavEntry", "TavEntry ctor(%s:%s)",
           NString(folder_).c_str(), NString(name_).c_str());
  typePoint_ = createVariable(folder_, L"Type", VarData::kUnicodeText, status);
  isExecutingPoint_ = createVariable(folder_, L"IsExecuting", VarData::kBool, status);
  invokeCountPoint_ = createVariable(folder_, L"InvokeCount", VarData::kDouble, status);
  // Other kinds leave these four points and timeStatsFolder_ empty.
  if (IsWebMethod()) {
    isCachedPoint_ = createVariable(folder_, L"IsCached", VarData::kBool, status);
    timeStatsFolder_ = folder_ + L"_TimeStats\\";
    lastPoint_ =
        createVariable(timeStatsFolder_, L"LastInvokeDurationMsec", VarData::kDouble, status);
    minimumPoint_ =
        createVariable(timeStatsFolder_, L"MinInvokeDurationMsec", VarData::kDouble, status);
    maximumPoint_ =
        createVariable(timeStatsFolder_, L"MaxInvokeDurationMsec", VarData::kDouble, status);
  }
  SetFolderAttribute(factory_.Get(), folder_, L"SMType", L"TT_WebServiceTav", status,
                     "TavEntry::TavEntry");
}

TavEntry::~TavEntry() {
  gate_.Close();      // no callback runs on a half-destroyed entry
  publisher_.Stop();  // nor a write of the writer thread
  HJ_TRACE(Logger(), kTagStatusDetail, "TavEntry::~TavEntry", "TavEntry dtor(%s:%s)",
           NString(folder_).c_str(), NString(name_).c_str());
  // Released while the gate still stands: the library may call back until
  // the last of them is gone.
  for (PointRef* point : {&typePoint_, &isCachedPoint_, &isExecutingPoint_, &invokeCountPoint_,
                          &lastPoint_, &minimumPoint_, &maximumPoint_}) {
    // Left to the implicit member destruction, the points would go after gate_, which is declared
    // last and so is destroyed first.
    point->Reset();
  }
}

// Does nothing once status holds an error, so the constructor can chain its calls without testing
// each one. The folder must already end in a backslash, since the name is simply appended.
PointRef TavEntry::createVariable(const WString& folder, const wchar_t* name, uint16_t kind,
                                  StatusChain& status) {
  if (status.IsError()) return PointRef();
  HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::createVariable",
           "Svc:Tav (%s:%s) Creating Variable [%ls]", NString(serviceName_).c_str(),
           NString(name_).c_str(), name);
  return CreatePoint(factory_.Get(), folder + name, kind, 1, this, 1, status,
                     "TavEntry::createVariable");
}

void TavEntry::RequestDataChange() {
  ReceiverGate::Pass pass(gate_);
  if (pass.IsOpen())
    HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::RequestDataChange",
             "RequestDataChange called");
}

void TavEntry::StartPublishingValues() {
  ReceiverGate::Pass pass(gate_);
  if (!pass.IsOpen()) return;
  // The callback has no status parameter, so errors of this write end here.
  StatusChain status;
  publishSelf(status);
  HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::StartPublishingValues",
           "StartPublishingValues called");
}

void TavEntry::StopPublishingValues() {
  ReceiverGate::Pass pass(gate_);
  if (pass.IsOpen())
    HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::StopPublishingValues",
             "StopPublishingValues called");
}

// Merges the slots into one set of figures. Slots with (minimum 5, maximum 9, last 9, ended at
// 100) and (3, 4, 4, 200) give minimum 3, maximum 9 and last 4. Each slot is locked on its own, so
// calls that end during the fold may or may not be included. With no completed call all three
// figures are 0.
TavEntry::Durations TavEntry::FoldDurations() {
  Durations folded;
  uint64_t completed = 0;
  int64_t latest = 0;
  for (DurationSlot& slot : durations_) {
    std::lock_guard<std::mutex> lock(slot.lock);
    // An unused slot holds zeros, which would otherwise pull the minimum down to 0.
    if (slot.completed == 0) continue;
    folded.minimum =
        completed == 0 || slot.minimum < folded.minimum ? slot.minimum : folded.minimum;
    folded.maximum =
        completed == 0 || slot.maximum > folded.maximum ? slot.maximum : folded.maximum;
    if (completed == 0 || slot.endedAt >= latest) {
      latest = slot.endedAt;
      folded.last = slot.last;
    }
    completed += slot.completed;
  }
  return folded;
}

void TavEntry::publishSelf(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTavEntry, "TavEntry::publishSelf");
  publish(kAll, status);
}

void TavEntry::publish(uint32_t points, StatusChain& status) { publisher_.Publish(points, status); }

// An auxiliary Tav has no IsCached or duration points: their writes are skipped.
void TavEntry::writePoints(uint32_t points, StatusChain& status) {
  // One stamp serves all points of this pass, so values written together carry the same time.
  const qdd::TimeValue stamp = NowStamp();
  if ((points & kType) != 0) WritePoint(typePoint_, type_, stamp, status);
  if ((points & kIsExecuting) != 0)
    WritePoint(isExecutingPoint_, VarData(running_.Sum() > 0), stamp, status);
  if ((points & kInvokeCount) != 0)
    WritePoint(invokeCountPoint_, Count(InvokeCount()), stamp, status);
  if ((points & kIsCached) != 0) WritePoint(isCachedPoint_, VarData(isCached_), stamp, status);
  if ((points & (kLast | kMinimum | kMaximum)) == 0 || !IsWebMethod()) return;
  // Folded once, so the three figures written below agree with each other.
  const Durations durations = FoldDurations();
  if ((points & kLast) != 0) WritePoint(lastPoint_, Count(durations.last), stamp, status);
  if ((points & kMinimum) != 0) WritePoint(minimumPoint_, Count(durations.minimum), stamp, status);
  if ((points & kMaximum) != 0) WritePoint(maximumPoint_, Count(durations.maximum), stamp, status);
}

void TavEntry::startInvocation(StatusChain& status) {
  if (status.IsError()) return;
  // Counted before publishing, so that a write caused by this event already sees the call.
  running_.Add(1);
  publish(kIsExecuting, status);
  HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::startInvocation",
           "Svc:Tav (%s:%s) Start invocation", NString(serviceName_).c_str(),
           NString(name_).c_str());
}

void TavEntry::incrementInvokeCount(StatusChain& status) {
  if (status.IsError()) return;
  begun_.Add(1);
  publish(kInvokeCount, status);
  HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::incrementInvokeCount",
           "Svc:Tav (%s:%s) InvokeCount=%d", NString(serviceName_).c_str(), NString(name_).c_str(),
           static_cast<int>(InvokeCount()));
}

void TavEntry::endInvocation(StatusChain& status) {
  if (status.IsError()) return;
  running_.Add(-1);  // still executing while another call of the Tav runs
  publish(kIsExecuting, status);
  HJ_TRACE(Logger(), kTagTavEntryDetail, "TavEntry::endInvocation",
           "Svc:Tav (%s:%s) End invocation", NString(serviceName_).c_str(), NString(name_).c_str());
}

void TavEntry::postInvokeDuration(const hj::brx::AbsTime& duration, StatusChain& status) {
  if (status.IsError() || !IsWebMethod()) return;
  // Limited below to what 32 bits hold: 5000000000 ms is stored as 4294967295.
  const int64_t milliseconds = hj::brx::AbsTime::ToCount(
      duration, hj::brx::AbsTime::kUnitMillisecond, hj::brx::AbsTime::kRoundToNearest);
  // A clock set back during the call gives a negative duration: published as 0.
  const uint32_t last = milliseconds <= 0             ? 0
                        : milliseconds > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                                      : static_cast<uint32_t>(milliseconds);
  {
    // The first call completed since the load or a reset seeds the minimum,
    // also when calls overlap.
    DurationSlot& slot = durations_[hj::brx::osdep::CurrentProcessorSlot()];
    // Needed although slots are per processor: a fold, a reset or another thread on the same slot
    // can come in between.
    std::lock_guard<std::mutex> lock(slot.lock);
    slot.last = last;
    slot.minimum = slot.completed == 0 || last < slot.minimum ? last : slot.minimum;
    slot.maximum = slot.completed == 0 || last > slot.maximum ? last : slot.maximum;
    // The steady clock does not follow changes of the system time, so ends on different slots
    // compare correctly in FoldDurations.
    slot.endedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    // Raised after the comparisons above, which take 0 to mean the first call. Durations 40 and
    // then 25 give minimum 25, maximum 40 and last 25.
    ++slot.completed;
  }
  // Published after the slot's lock is released, because writePoints takes the same lock again
  // through FoldDurations.
  publish(kLast | kMinimum | kMaximum, status);
}

void TavEntry::resetStatistics(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTavEntry, "TavEntry::resetStatistics");
  if (status.IsError()) return;
  // begun_ itself is never cleared; the count shown is the difference. After a reset at 120, three
  // more calls show 3. running_ is left alone, since calls in progress still have to end.
  begunAtReset_.store(begun_.Sum());
  for (DurationSlot& slot : durations_) {
    std::lock_guard<std::mutex> lock(slot.lock);
    // A call that ends during this loop is kept if its slot was already cleared, and dropped if
    // not.
    slot.completed = 0;
    slot.last = slot.minimum = slot.maximum = 0;
    slot.endedAt = 0;
  }
  publishSelf(status);
}

}  // namespace tarvel::status
