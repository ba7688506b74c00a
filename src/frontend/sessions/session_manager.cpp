/*
 * Keeps one record per known session in a map, with two running totals beside it: the bytes stored
 * and the places taken. A new session normally passes through two locked steps: reserveSession
 * claims a place, evicting a record if it must, and createReservedSession fills that place or
 * gives it back. In between the web server can make its session without the lock being held.
 * Requests mark their sessions with beginUse and endUse, and chooseEviction_ passes over the
 * marked ones.
 */
#include "frontend/sessions/session_manager.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_status.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/options.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/mpr_log.h"

namespace tarvel {

namespace {

constexpr int32_t kStatusSessionExists = -67156;
constexpr int32_t kStatusUnknownSession = -67306;

using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

}  // namespace

// The cut value wraps about every 49.7 days (2^32 ms), so two times may be subtracted but not
// compared directly.
uint32_t WebServerClock() { return static_cast<uint32_t>(mprGetTime()); }

// The product is taken from the 64-bit members, not the 32-bit parameters: 1000000 bytes times
// 10000 sessions is past the int32_t range. It also relies on both factors being declared before
// totalBytes_ in the class.
SessionManager::SessionManager(int32_t bytesPerSession, int32_t sessionCountMaximum,
                               int32_t sessionMaxAgeSeconds, SessionClock clock)
    : sessionMaxAgeSeconds_(sessionMaxAgeSeconds),
      bytesPerSession_(bytesPerSession),
      sessionCountMaximum_(sessionCountMaximum),
      totalBytes_(bytesPerSession_ * sessionCountMaximum_),
      clock_(std::move(clock)) {}

std::unique_ptr<SessionManager> SessionManager::FromOptions(const belmix::Options& options) {
  return std::unique_ptr<SessionManager>(
      new (std::nothrow) SessionManager(options.IntValue(belmix::kMaximumBytesPerSession),
                                        options.IntValue(belmix::kMaximumSessionCount),
                                        options.IntValue(belmix::kSessionMaxAgeInSeconds)));
}

// The returned pointer is good only while the caller still holds the lock, because another thread
// may erase the record afterwards. A null record counts as unknown.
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

// While the records stay within their shares the count decides alone. The byte test matters once a
// record holds more, which updateCurrentUsage accepts: with a share of 100 and a maximum of 3, one
// record of 250 leaves 50, so there is no room.
bool SessionManager::hasRoom_() const {
  return currentSessionCount_ < sessionCountMaximum_ &&
         totalBytes_ - currentBytes_ >= bytesPerSession_;
}

// The answer can be out of date as soon as the lock is released; reserveSession is the call that
// tests and claims together.
bool SessionManager::checkSessionAvailability(hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager,
                           "SessionManager::checkSessionAvailability");
  if (status.IsError()) return false;
  ScopedLock hold(lock_);
  HJ_TRACE_DETAIL(scope, "Current session count: [%d]", currentSessionCount_);
  HJ_TRACE_DETAIL(scope, "Max session count: [%lld]", static_cast<long long>(sessionCountMaximum_));
  HJ_TRACE_DETAIL(scope, "Current byte count: [%lld]", static_cast<long long>(currentBytes_));
  HJ_TRACE_DETAIL(scope, "Max byte count: [%lld]", static_cast<long long>(totalBytes_));
  HJ_TRACE_DETAIL(scope, "Max byte per session: [%lld]", static_cast<long long>(bytesPerSession_));
  return hasRoom_();
}

// One client can make sessions as fast as it sends requests: the sessions used
// again after their first request go only when none of those is left, and no
// session goes while a request runs with it.
SessionManager::Records::iterator SessionManager::chooseEviction_(hj::brx::StatusChain& status) {
  const uint32_t now = clock_();
  auto chosen = records_.end();
  int32_t least = 0;
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    const SessionStorageData* record = it->second.get();
    // A null record ends the whole search, so a caller must look at status before it reads end()
    // as "every session is in use".
    if (record == nullptr) {
      status.SetError(kStatusUnknownSession);
      return records_.end();
    }
    if (record->requestsUsing > 0) continue;
    // The unsigned sum wraps and the cast restores the sign. With an age of 60000, last activity
    // at 4294960000 and now at 5000, 12296 ms have passed over the wrap and 47704 remain. A
    // session of 1000 ms idle for 1500 gives -500 and so sorts before live ones.
    const int32_t remaining = static_cast<int32_t>(record->maximumAge + record->lastActivity - now);
    // The renewed flag outranks the time: a session not renewed with 50000 ms left goes before a
    // renewed one at -500. The strict comparison keeps the earlier id on a tie.
    const bool better =
        chosen == records_.end() ||
        (record->renewed != chosen->second->renewed ? !record->renewed : remaining < least);
    if (better) {
      chosen = it;
      least = remaining;
    }
  }
  return chosen;
}

void SessionManager::getSession_LeastTimeRemaining(hj::brx::WString& id, hj::brx::WString& hostName,
                                                   hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager,
                           "SessionManager::getSession_LeastTimeRemaining");
  id = hj::brx::WString();
  hostName = hj::brx::WString();
  if (status.IsError()) return;
  ScopedLock hold(lock_);
  const auto chosen = chooseEviction_(status);
  if (chosen != records_.end()) {
    id = chosen->first;
    hostName = chosen->second->hostName;
  }
  // The id is a credential: trace that one was chosen, never its text.
  HJ_TRACE_DETAIL(scope, "Current session ID: [%s]", id.IsEmpty() ? "" : "(chosen)");
  HJ_TRACE_DETAIL(scope, "Current hostName: [%s]", hj::brx::NString(hostName).c_str());
}

bool SessionManager::reserveSession(const DestroyWebServerSession& destroy,
                                    hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::reserveSession");
  if (status.IsError()) return false;
  hj::brx::WString id, hostName;
  {
    ScopedLock hold(lock_);
    if (hasRoom_()) {
      // Counted before the session exists, so a concurrent creator already sees the place as
      // taken.
      ++currentSessionCount_;
      return true;
    }
    const auto victim = chooseEviction_(status);
    if (status.IsError()) return false;
    if (victim == records_.end()) {
      HJ_TRACE_DETAIL(scope, "Every session is in use");
      status.SetError(kStatusNoSession);
      return false;
    }
    // Copied before the erase, which frees both the key and the record.
    id = victim->first;
    hostName = victim->second->hostName;
    eraseRecord_(victim);  // its place passes to the new session
  }
  HJ_TRACE_DETAIL(scope, "Deleting session [(least time left)] on server [%s]",
                  hj::brx::NString(hostName).c_str());
  // Runs after the lock is released, since the expiry callback it can set off takes the same lock.
  // That callback's deleteSession finds no record and returns before lowering the count, so the
  // place handed on here stays counted.
  destroy(hostName, id);
  return true;
}

// Call it once for a successful reserveSession, and not after createReservedSession, which returns
// the place itself on failure. A second decrement would let one session too many in.
void SessionManager::cancelReservation() {
  ScopedLock hold(lock_);
  --currentSessionCount_;
}

// Reserves nothing; a write counts once updateCurrentUsage reports it. With a share of 100 and 80
// stored, 20 more bytes pass and 21 do not.
bool SessionManager::checkStorageAvailability(const hj::brx::WString& id, int64_t bytes,
                                              hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager,
                           "SessionManager::checkStorageAvailability");
  if (status.IsError()) return false;
  ScopedLock hold(lock_);
  const SessionStorageData* record = findRecord_(id, scope.Function(), status);
  return record != nullptr && bytesPerSession_ - record->storedBytes >= bytes;
}

// Touches no shared state, so callers run the allocation before they take the lock.
std::unique_ptr<SessionStorageData> SessionManager::newRecord_(uint32_t maximumAgeMs,
                                                               const hj::brx::WString& hostName,
                                                               hj::brx::StatusChain& status) {
  std::unique_ptr<SessionStorageData> record(new (std::nothrow) SessionStorageData);
  if (record == nullptr) {
    status.SetError(tarvel::kStatusAllocationFailure);
    return nullptr;
  }
  record->maximumAge = maximumAgeMs;
  record->hostName = hostName;
  return record;
}

// Needs a non-null record and the held lock. For a duplicate id the existing record stays
// untouched and the new one is freed.
bool SessionManager::insertRecord_(const hj::brx::WString& id,
                                   std::unique_ptr<SessionStorageData> record,
                                   hj::brx::StatusChain& status) {
  record->lastActivity = clock_();
  if (records_.emplace(id, std::move(record)).second) return true;
  status.SetError(kStatusSessionExists);
  return false;
}

// Does not test for room, and counts the place only once the record is in. The session starts with
// no request using it, so it can be evicted at once.
void SessionManager::createSession(uint32_t maximumAgeMs, const hj::brx::WString& id,
                                   const hj::brx::WString& hostName, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::createSession");
  if (status.IsError()) return;
  std::unique_ptr<SessionStorageData> record = newRecord_(maximumAgeMs, hostName, status);
  if (record == nullptr) return;
  ScopedLock hold(lock_);
  if (insertRecord_(id, std::move(record), status)) ++currentSessionCount_;
}

void SessionManager::createReservedSession(uint32_t maximumAgeMs, const hj::brx::WString& id,
                                           const hj::brx::WString& hostName,
                                           hj::brx::StatusChain& status) {
  // An earlier error must not return early here as it does elsewhere: the reserved place would
  // stay counted for good. An earlier error, a failed allocation and a duplicate id all reach the
  // decrement at the end.
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::createReservedSession");
  std::unique_ptr<SessionStorageData> record =
      status.IsError() ? nullptr : newRecord_(maximumAgeMs, hostName, status);
  ScopedLock hold(lock_);
  if (record != nullptr) {
    record->requestsUsing = 1;  // the request making it
    if (insertRecord_(id, std::move(record), status)) return;
  }
  --currentSessionCount_;
}

// The bytes are subtracted first because the erase frees the record. The caller settles the count:
// reserveSession hands the place on, deleteSession lowers it.
void SessionManager::eraseRecord_(Records::iterator record) {
  if (record->second != nullptr) currentBytes_ -= record->second->storedBytes;
  records_.erase(record);
}

void SessionManager::deleteSession(const hj::brx::WString& id, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::deleteSession");
  if (status.IsError()) return;
  ScopedLock hold(lock_);
  // Looks the id up directly rather than through findRecord_, so an entry with a null record can
  // still be removed.
  const auto found = records_.find(id);
  if (found == records_.end()) {
    hj::traceengine::TraceError(Logger(), scope.Function(), "Invalid session ID");
    status.SetError(kStatusUnknownSession);
    return;
  }
  eraseRecord_(found);
  --currentSessionCount_;
}

// Both byte totals move by the same delta, which keeps currentBytes_ equal to the sum over the
// records. The share is not tested here, and a delta of 0 just renews the activity.
void SessionManager::updateCurrentUsage(const hj::brx::WString& id, int64_t delta,
                                        hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagSessionManager, "SessionManager::updateCurrentUsage");
  if (status.IsError()) return;
  ScopedLock hold(lock_);
  SessionStorageData* record = findRecord_(id, scope.Function(), status);
  if (record == nullptr) return;
  record->lastActivity = clock_();
  record->storedBytes += delta;
  currentBytes_ += delta;
}

void SessionManager::beginUse(const hj::brx::WString& id) {
  ScopedLock hold(lock_);
  const auto found = records_.find(id);
  if (found == records_.end() || found->second == nullptr) return;
  ++found->second->requestsUsing;
  found->second->renewed = true;
}

void SessionManager::endUse(const hj::brx::WString& id) {
  ScopedLock hold(lock_);
  const auto found = records_.find(id);
  // The record may have been deleted, or replaced under the same id, since beginUse; the test
  // keeps the counter from going below zero.
  if (found != records_.end() && found->second != nullptr && found->second->requestsUsing > 0) {
    --found->second->requestsUsing;
  }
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
