// The quota over the web server's sessions: how many there may be and how many
// bytes of variables each may hold. Chooses the session to evict when a new one
// does not fit and refuses writes past a session's share. One per process,
// shared by request threads and the session-expiry callback: every operation
// takes the manager's lock, and calls nothing else while it holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace belmix {
class Options;
}

namespace tarvel {

// Ends the web server's session of this id on that host; its expiry callback may
// release the quota's record before this returns, or later.
using DestroyWebServerSession = std::function<void(const hj::brx::WString& hostName, const hj::brx::WString& id)>;

// Milliseconds of the web server's clock, cut to 32 bits (differences stay right).
using SessionClock = std::function<uint32_t()>;
uint32_t WebServerClock();

// What the quota knows of one session.
struct SessionStorageData {
  int64_t storedBytes = 0;
  uint32_t lastActivity = 0;  // SessionClock time of creation or the last usage update
  uint32_t maximumAge = 0;    // ms, the timeout the session was created with
  hj::brx::WString hostName;  // the virtual host the session lives on
};

class SessionManager {
 public:
  // Every operation below does nothing when status already holds an error.
  SessionManager(int32_t bytesPerSession, int32_t sessionCountMaximum, int32_t sessionMaxAgeSeconds,
                 SessionClock clock = WebServerClock);
  // With "MaximumBytesPerSession", "MaximumSessionCount" and
  // "SessionMaxAgeInSeconds" of the options; null when it cannot be allocated.
  static std::unique_ptr<SessionManager> FromOptions(const belmix::Options& options);
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Room for one more session with its full share of bytes.
  bool checkSessionAvailability(hj::brx::StatusChain& status);
  // The session with the least time left (the first in id order on a tie,
  // expired ones included); both empty when there is none.
  void getSession_LeastTimeRemaining(hj::brx::WString& id, hj::brx::WString& hostName,
                                     hj::brx::StatusChain& status);
  // Makes room for a new session: ends the one with the least time left through
  // destroy and forgets its record, whether or not destroy's expiry callback
  // forgot it first. Nothing to evict is no error.
  void evictLeastTimeRemaining(const DestroyWebServerSession& destroy, hj::brx::StatusChain& status);
  // Whether the session may store bytes more; -67306 for an unknown id.
  bool checkStorageAvailability(const hj::brx::WString& id, int64_t bytes, hj::brx::StatusChain& status);
  // -67156 when the id is already known.
  void createSession(uint32_t maximumAgeMs, const hj::brx::WString& id, const hj::brx::WString& hostName,
                     hj::brx::StatusChain& status);
  // Forgets the session and the bytes it still held; -67306 for an unknown id.
  void deleteSession(const hj::brx::WString& id, hj::brx::StatusChain& status);
  // Renews the session's activity and adds delta to its bytes; -67306 for an unknown id.
  void updateCurrentUsage(const hj::brx::WString& id, int64_t delta, hj::brx::StatusChain& status);

  int32_t sessionMaxAgeSeconds() const { return sessionMaxAgeSeconds_; }
  int32_t currentSessionCount();
  int64_t currentBytes();

 private:
  using Records = std::map<hj::brx::WString, std::unique_ptr<SessionStorageData>>;
  // The record of id under the held lock, or null after writing -67306.
  SessionStorageData* findRecord_(const hj::brx::WString& id, const char* function, hj::brx::StatusChain& status);
  // Forgets the record and its bytes; false when there is none.
  bool eraseRecord_(const hj::brx::WString& id);

  const int32_t sessionMaxAgeSeconds_;
  const int64_t bytesPerSession_;
  const int64_t sessionCountMaximum_;
  const int64_t totalBytes_;
  const SessionClock clock_;
  hj::brx::osdep::CriticalSection lock_;
  Records records_;
  int64_t currentBytes_ = 0;
  int32_t currentSessionCount_ = 0;
};

}  // namespace tarvel
