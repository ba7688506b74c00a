// A session of a host: keyed by its random id (carried by the cookie
// "_appwebSessionId_"), with a variable object, a last-access time and a timeout.
// It ends when it has been idle past its timeout, when a request or the host
// destroys it, or at shutdown; its expiry callback then runs exactly once, after the
// last request holding the session has let go of it, on a thread of the server.
// Its variables belong to the one request that holds the session at a time
// (MaRequest::getSession waits for it); the times and the callback are atomic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

#include "webserver/mpr_hash.h"
#include "webserver/mpr_var.h"

namespace webserver {
class SessionTable;
}
class MaRequest;

typedef void (*MaSessionExpiryProc)(void* arg);

class MA_API MaSession : public MprHashEntry {
 public:
  MaSession(const char* id, int timeoutSeconds, MprTime now);
  ~MaSession() override;

  const char* getId() const { return getKey(); }
  MprVar* getVariables() { return &variables_; }
  MprTime getLastAccess() const { return lastAccess_.load(); }
  void setLastAccess(MprTime when) { lastAccess_.store(when); }
  int getTimeout() const { return timeoutSeconds_; }
  void setExpiryCallback(MaSessionExpiryProc callback, void* arg);

 private:
  friend class webserver::SessionTable;
  void runExpiryCallback();

  MprVar variables_;
  std::atomic<MprTime> lastAccess_;
  const int timeoutSeconds_;
  std::mutex callbackMutex_;
  MaSessionExpiryProc expiryCallback_ = nullptr;
  void* expiryArg_ = nullptr;

  // Kept by the session table under its lock.
  int references_ = 1;  // the table's, plus one per request holding the session
  // In the table's idle list while nobody else holds it.
  std::list<MaSession*>::iterator idlePlace_;
  bool idle_ = false;
  bool destroyed_ = false;
  MprTime retiredAt_ = 0;
  const MaRequest* owner_ = nullptr;  // the request using the variables
  std::condition_variable ownerReleased_;
};
