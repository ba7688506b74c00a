// The quota over the web server's sessions: how many there may be and how many
// bytes of variables each may hold. Chooses the session to evict when a new one
// does not fit and refuses writes past a session's share. One per process,
// shared by request threads and the session-expiry callback: every operation
// takes the manager's lock, and calls nothing else while it holds it. A new
// session's place is taken in one locked step (reserveSession), so concurrent
// creators never pass the maximum nor evict the same session.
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
using DestroyWebServerSession =
    std::function<void(const hj::brx::WString& hostName, const hj::brx::WString& id)>;

// Milliseconds of the web server's clock, cut to 32 bits (differences stay right).
using SessionClock = std::function<uint32_t()>;
uint32_t WebServerClock();

// What the quota knows of one session.
struct SessionStorageData {
  int64_t storedBytes = 0;
  uint32_t lastActivity = 0;  // SessionClock time of creation or the last usage update
  uint32_t maximumAge = 0;    // ms, the timeout the session was created with
  int32_t requestsUsing = 0;  // running requests that use the session: never evicted under them
  bool renewed = false;       // a request after the one that made it has used it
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

  // Room for one more session with its full share of bytes (places reserved
  // for sessions being made count as taken).
  bool checkSessionAvailability(hj::brx::StatusChain& status);
  // The session to evict: of those no running request uses, the one with the
  // least time left (the first in id order on a tie, expired ones included),
  // taken from the sessions never used after their first request while there
  // are any. Both empty when there is none.
  void getSession_LeastTimeRemaining(hj::brx::WString& id, hj::brx::WString& hostName,
                                     hj::brx::StatusChain& status);
  // Takes the place of one new session in one locked step: a free place, else
  // the place of the session getSession_LeastTimeRemaining names, whose record
  // goes at once (no other creator can choose it) and whose web-server session
  // is then ended through destroy (its expiry callback finds no record). False
  // with -67302 when the quota is full and a running request uses every session.
  bool reserveSession(const DestroyWebServerSession& destroy, hj::brx::StatusChain& status);
  // Gives back a place reserveSession took for a session that was not made.
  void cancelReservation();
  // Whether the session may store bytes more; -67306 for an unknown id.
  bool checkStorageAvailability(const hj::brx::WString& id, int64_t bytes,
                                hj::brx::StatusChain& status);
  // A session that takes one more place; -67156 when the id is already known.
  void createSession(uint32_t maximumAgeMs, const hj::brx::WString& id,
                     const hj::brx::WString& hostName, hj::brx::StatusChain& status);
  // A session in the place reserveSession took, in use by the request that made
  // it until endUse. On an error (-67156, -67004) the place is given back.
  void createReservedSession(uint32_t maximumAgeMs, const hj::brx::WString& id,
                             const hj::brx::WString& hostName, hj::brx::StatusChain& status);
  // A running request that came with the session uses it from beginUse to
  // endUse; that also marks the session renewed. An unknown id is ignored.
  void beginUse(const hj::brx::WString& id);
  void endUse(const hj::brx::WString& id);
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
  SessionStorageData* findRecord_(const hj::brx::WString& id, const char* function,
                                  hj::brx::StatusChain& status);
  // Under the held lock.
  bool hasRoom_() const;
  Records::iterator chooseEviction_(hj::brx::StatusChain& status);  // end() when none
  void eraseRecord_(Records::iterator record);                      // its bytes go; the count stays
  // Inserts the record; its place is already counted. false after -67156.
  bool insertRecord_(const hj::brx::WString& id, std::unique_ptr<SessionStorageData> record,
                     hj::brx::StatusChain& status);
  std::unique_ptr<SessionStorageData> newRecord_(uint32_t maximumAgeMs,
                                                 const hj::brx::WString& hostName,
                                                 hj::brx::StatusChain& status);

  const int32_t sessionMaxAgeSeconds_;
  const int64_t bytesPerSession_;
  const int64_t sessionCountMaximum_;
  const int64_t totalBytes_;
  const SessionClock clock_;
  hj::brx::osdep::CriticalSection lock_;
  Records records_;
  int64_t currentBytes_ = 0;
  int32_t currentSessionCount_ = 0;  // records and reserved places
};

}  // namespace tarvel
