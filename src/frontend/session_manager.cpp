/*
 * Keeps the books for the limits on sessions and on the bytes of their variables; it holds sizes,
 * times and host names, not the variables. The two availability checks only answer and reserve
 * nothing: the caller evicts or refuses, then reports changes through createSession,
 * updateCurrentUsage or deleteSession. Under lock_ the records and both running totals change
 * together, so currentBytes_ stays the sum of the storedBytes and currentSessionCount_ the number
 * of records. Each step takes lock_ afresh, so several calls in a row are not one atomic
 * operation.
 */
#include "frontend/session_manager.h"

#include <new>

#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/options.h"
#include "service_model/tarvel_logger.h"
#include "webserver/mpr_log.h"

namespace tarvel {

namespace {

constexpr uint32_t kTagSessionManager = 21;
constexpr int32_t kStatusOutOfMemory = -67004;
constexpr int32_t kStatusSessionExists = -67156;
constexpr int32_t kStatusUnknownSession = -67306;

using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

}  // namespace

// The 32-bit reading wraps after 2^32 ms, about 49.7 days, so two readings may be subtracted but
// not compared directly.
uint32_t WebServerClock() { return static_cast<uint32_t>(mprGetTime()); }

// totalBytes_ is computed from the 64-bit members, which are declared before it and thus already
// set. The 32-bit parameters would overflow, for example with 1000000 bytes and 5000 sessions.
SessionManager::SessionManager(int32_t bytesPerSession, int32_t sessionCountMaximum, int32_t sessionMaxAgeSeconds,
                               SessionClock clock)
    : sessionMaxAgeSeconds_(sessionMaxAgeSeconds),
      bytesPerSession_(bytesPerSession),
      sessionCountMaximum_(sessionCountMaximum),
      totalBytes_(bytesPerSession_ * sessionCountMaximum_),
      clock_(std::move(clock)) {}

std::unique_ptr<SessionManager> SessionManager::FromOptions(const belmix::Options& options) {
  return std::unique_ptr<SessionManager>(new (std::nothrow) SessionManager(
      options.IntValue(belmix::kMaximumBytesPerSession), options.IntValue(belmix::kMaximumSessionCount),
      options.IntValue(belmix::kSessionMaxAgeInSeconds)));
}

// The caller must hold lock_ and keep it while using the pointer, since eraseRecord_ may free the
// record as soon as the lock is free.
SessionStorageData* SessionManager::findRecord_(const hj::brx::WString& id, const char* function,
                                                hj::brx::StatusChain& status) {
  const auto found = records_.find(id);
  if (found == records_.end() || found->second == nullptr) {
    hj::traceengine::TraceError(Logger(), function, "Invalid session ID");
    status.SetError(kStatusUnknownSession);
    return nullptr;
  }
  return found->second.get();
}

bool SessionManager::checkSessionAvailability(hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::checkSessionAvailability");
  if (status.IsError()) return false;
  ScopedLock hold(lock_);
  HJ_TRACE_DETAIL(scope, "Current session count: [%d]", currentSessionCount_);
  HJ_TRACE_DETAIL(scope, "Max session count: [%lld]", static_cast<long long>(sessionCountMaximum_));
  HJ_TRACE_DETAIL(scope, "Current byte count: [%lld]", static_cast<long long>(currentBytes_));
  HJ_TRACE_DETAIL(scope, "Max byte count: [%lld]", static_cast<long long>(totalBytes_));
  HJ_TRACE_DETAIL(scope, "Max byte per session: [%lld]", static_cast<long long>(bytesPerSession_));
  // Both limits must leave room. With 1000 bytes per session and 3 sessions the total is 3000: two
  // sessions holding 2000 bytes leave 1000 and pass, at 2001 bytes the answer is false.
  return currentSessionCount_ < sessionCountMaximum_ && totalBytes_ - currentBytes_ >= bytesPerSession_;
}

void SessionManager::getSession_LeastTimeRemaining(hj::brx::WString& id, hj::brx::WString& hostName,
                                                   hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::getSession_LeastTimeRemaining");
  id = hj::brx::WString();
  hostName = hj::brx::WString();
  if (status.IsError()) return;
  ScopedLock hold(lock_);
  const uint32_t now = clock_();
  bool chosen = false;
  int32_t least = 0;
  for (const auto& [key, record] : records_) {
    if (record == nullptr) {
      status.SetError(kStatusUnknownSession);
      return;
    }
    // Unsigned arithmetic survives a wrap of the clock, and the cast makes overdue sessions
    // negative so that they go first. With lastActivity 4294967000, maximumAge 1000 and now 200,
    // the sum wraps to 704 and 504 ms remain.
    const int32_t remaining = static_cast<int32_t>(record->maximumAge + record->lastActivity - now);
    if (!chosen || remaining < least) {
      chosen = true;
      least = remaining;
      id = key;
      hostName = record->hostName;
    }
  }
  // The id is a credential: trace that one was chosen, never its text.
  HJ_TRACE_DETAIL(scope, "Current session ID: [%s]", id.IsEmpty() ? "" : "(chosen)");
  HJ_TRACE_DETAIL(scope, "Current hostName: [%s]", hj::brx::NString(hostName).c_str());
}

bool SessionManager::checkStorageAvailability(const hj::brx::WString& id, int64_t bytes,
                                              hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::checkStorageAvailability");
  if (status.IsError()) return false;
  ScopedLock hold(lock_);
  const SessionStorageData* record = findRecord_(id, scope.Function(), status);
  // bytes is the growth, not the new size, and may be negative for a shrinking write. With a share
  // of 1000 and 900 stored, 100 fits and 101 does not.
  return record != nullptr && bytesPerSession_ - record->storedBytes >= bytes;
}

void SessionManager::createSession(uint32_t maximumAgeMs, const hj::brx::WString& id,
                                   const hj::brx::WString& hostName, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::createSession");
  if (status.IsError()) return;
  std::unique_ptr<SessionStorageData> record(new (std::nothrow) SessionStorageData);
  if (record == nullptr) {
    status.SetError(kStatusOutOfMemory);
    return;
  }
  record->maximumAge = maximumAgeMs;
  record->hostName = hostName;
  ScopedLock hold(lock_);
  record->lastActivity = clock_();
  // emplace leaves an existing record as it was, so a duplicate id changes neither its times nor
  // the count.
  if (!records_.emplace(id, std::move(record)).second) {
    status.SetError(kStatusSessionExists);
    return;
  }
  ++currentSessionCount_;
}

bool SessionManager::eraseRecord_(const hj::brx::WString& id) {
  ScopedLock hold(lock_);
  const auto found = records_.find(id);
  if (found == records_.end()) return false;
  if (found->second != nullptr) currentBytes_ -= found->second->storedBytes;
  records_.erase(found);
  --currentSessionCount_;
  return true;
}

void SessionManager::deleteSession(const hj::brx::WString& id, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::deleteSession");
  if (status.IsError()) return;
  if (!eraseRecord_(id)) {
    hj::traceengine::TraceError(Logger(), scope.Function(), "Invalid session ID");
    status.SetError(kStatusUnknownSession);
  }
}

void SessionManager::evictLeastTimeRemaining(const DestroyWebServerSession& destroy, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::evictLeastTimeRemaining");
  if (status.IsError()) return;
  hj::brx::WString id, hostName;
  getSession_LeastTimeRemaining(id, hostName, status);
  if (status.IsError() || id.IsEmpty()) return;
  HJ_TRACE_DETAIL(scope, "Deleting session [(least time left)] on server [%s]", hj::brx::NString(hostName).c_str());
  // lock_ is not held here, because destroy may run the expiry callback, which can come back to
  // release the record. id and hostName are locals, not references into records_, so they outlive
  // that record.
  destroy(hostName, id);
  eraseRecord_(id);  // already gone when the expiry callback ran first
}

void SessionManager::updateCurrentUsage(const hj::brx::WString& id, int64_t delta, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::updateCurrentUsage");
  if (status.IsError()) return;
  ScopedLock hold(lock_);
  SessionStorageData* record = findRecord_(id, scope.Function(), status);
  if (record == nullptr) return;
  record->lastActivity = clock_();
  // The share is not checked here. delta is negative when stored data shrinks. Both sums must move
  // by the same amount, or eraseRecord_ would later take the wrong number of bytes off the total.
  record->storedBytes += delta;
  currentBytes_ += delta;
}

int32_t SessionManager::currentSessionCount() {
  ScopedLock hold(lock_);
  return currentSessionCount_;
}

int64_t SessionManager::currentBytes() {
  ScopedLock hold(lock_);
  return currentBytes_;
}

}  // namespace tarvel
