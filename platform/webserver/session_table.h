// The sessions of a host. Ids are 32 hexadecimal digits from the system's random
// source. A session counts its holders (the table and each request using it); one
// request at a time owns its variables. A destroyed session leaves the table at
// once, its expiry callback runs once its last holder lets go (never under the
// table's lock), and its memory is kept a while longer because callers may look it
// up and destroy it in two steps. Thread-safe; every step under the table's lock
// takes a bounded time whatever the number of sessions (the sweep excepted).
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "webserver/ma_session.h"

namespace webserver {

class SessionTable {
 public:
  SessionTable(int maxSessions, int defaultTimeoutSeconds);
  ~SessionTable();  // frees every session without running callbacks
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  MprHashTable* table() { return &sessions_; }

  // The live session of that id with one more holder and its access time renewed,
  // or null for an unknown or malformed id.
  MaSession* attach(const std::string& id, MprTime now);
  // A new session held and owned by owner. When the table is full the session
  // that nobody holds and that was let go of longest ago goes first; null when
  // every session is in use.
  MaSession* create(int timeoutSeconds, MprTime now, const MaRequest* owner);
  // Makes owner the owner of the session's variables, waiting up to wait for
  // another owner; false when that did not happen or the session was destroyed.
  bool acquire(MaSession* session, const MaRequest* owner, std::chrono::milliseconds wait);
  // Drops owner's hold (and ownership).
  void release(MaSession* session, const MaRequest* owner);
  // Ends a session the table still has; anything else is ignored.
  void destroy(MaSession* session);
  // Ends sessions idle past their timeout and frees retired ones after a grace.
  void sweep(MprTime now);
  void destroyAll();  // at shutdown, when no request holds a session

  static std::string NewId();

  // How many sessions create has looked at to choose the one to end.
  size_t sessionsExaminedForTest();

 private:
  void endLocked(MaSession* session, std::vector<MaSession*>& expired);
  void dropLocked(MaSession* session, std::vector<MaSession*>& expired);
  void leaveIdleLocked(MaSession* session);
  void runCallbacks(std::vector<MaSession*>& expired, MprTime now);

  std::mutex mutex_;
  MprHashTable sessions_;
  std::unordered_set<const MaSession*> members_;  // what sessions_ holds, found by address
  // The sessions only the table holds, the one let go of longest ago first.
  std::list<MaSession*> idle_;
  std::vector<MaSession*> retired_;
  size_t examined_ = 0;
  const int maxSessions_;
  const int defaultTimeout_;
};

}  // namespace webserver
