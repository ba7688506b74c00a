// The session table of a host.
#include "session_table.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "webserver/mpr_log.h"

namespace webserver {
namespace {

// Keeps sessions under one mutex and counts their holders: the table, and the requests that
// created or attached them. A request attaches, may acquire sole ownership, and releases; a
// session held by the table alone waits in the idle list, where its timeout or a lack of room can
// end it. At a count of 0 its expiry callback runs outside the lock and it is retired, to be
// deleted by a sweep at least this long afterwards.
constexpr MprTime kRetiredGraceMs = 10000;

// Accepts just the form NewId() makes, 16 bytes as 32 lower-case hex digits, so attach() turns
// other text away before taking the lock.
bool IsWellFormedId(const std::string& id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

SessionTable::SessionTable(int maxSessions, int defaultTimeoutSeconds)
    : maxSessions_(maxSessions > 0 ? maxSessions : 1), defaultTimeout_(defaultTimeoutSeconds) {}

SessionTable::~SessionTable() {
  while (MprHashEntry* entry = sessions_.getFirst()) {
    sessions_.remove(entry);
    delete static_cast<MaSession*>(entry);
  }
  for (MaSession* session : retired_) delete session;
}

std::string SessionTable::NewId() {
  unsigned char bytes[16];
  size_t done = 0;
  while (done < sizeof bytes) {
    const ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("no random bytes for a session id");
    done += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char byte : bytes) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0xf]);
  }
  return id;
}

MaSession* SessionTable::attach(const std::string& id, MprTime now) {
  if (!IsWellFormedId(id)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  MaSession* session = static_cast<MaSession*>(sessions_.lookup(id.c_str()));
  if (session == nullptr) return nullptr;
  // Off the idle list, the session cannot be evicted by create() or timed out by sweep() while the
  // request holds it. Attaching does not make the request its owner; acquire() does.
  leaveIdleLocked(session);
  ++session->references_;
  session->setLastAccess(now);
  return session;
}

MaSession* SessionTable::create(int timeoutSeconds, MprTime now, const MaRequest* owner) {
  std::vector<MaSession*> expired;
  MaSession* session = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // At the limit, the session that has been idle longest makes room, found at the front without
    // a scan. When requests hold all sessions, the caller gets null.
    if (members_.size() >= static_cast<size_t>(maxSessions_)) {
      if (idle_.empty()) return nullptr;
      ++examined_;
      endLocked(idle_.front(), expired);
    }
    std::string id;
    do {
      id = NewId();
    } while (sessions_.lookup(id.c_str()) != nullptr);
    session = new MaSession(id.c_str(), timeoutSeconds > 0 ? timeoutSeconds : defaultTimeout_, now);
    session->references_ = 2;  // the table and the creating request
    session->owner_ = owner;
    sessions_.insert(session);
    members_.insert(session);
  }
  runCallbacks(expired, now);
  return session;
}

bool SessionTable::acquire(MaSession* session, const MaRequest* owner,
                           std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // An owner that asks again does not wait. For others the wait gives up the mutex, so the caller
  // must hold a reference that keeps the session alive meanwhile.
  if (session->owner_ == owner) return !session->destroyed_;
  const bool free = session->ownerReleased_.wait_for(
      lock, wait, [session] { return session->owner_ == nullptr || session->destroyed_; });
  if (!free || session->destroyed_) return false;
  session->owner_ = owner;
  return true;
}

void SessionTable::release(MaSession* session, const MaRequest* owner) {
  std::vector<MaSession*> expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session->owner_ == owner) {
      session->owner_ = nullptr;
      session->ownerReleased_.notify_all();
    }
    dropLocked(session, expired);
  }
  runCallbacks(expired, mprGetTime());
}

void SessionTable::destroy(MaSession* session) {
  std::vector<MaSession*> expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (members_.count(session) == 0) return;  // compares the pointer only: it may be gone
    endLocked(session, expired);
  }
  runCallbacks(expired, mprGetTime());
}

void SessionTable::sweep(MprTime now) {
  std::vector<MaSession*> expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      MaSession* session = *it++;  // ending it takes it out of the list
      // Timeouts differ between sessions, so the whole idle list is checked. 1800 seconds become
      // 1800000 ms, and a session whose last access is exactly that old stays.
      if (now - session->getLastAccess() > MprTime{session->getTimeout()} * 1000)
        endLocked(session, expired);
    }
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (now - (*it)->retiredAt_ < kRetiredGraceMs) {
        ++it;
        continue;
      }
      delete *it;
      it = retired_.erase(it);
    }
  }
  runCallbacks(expired, now);
}

void SessionTable::destroyAll() {
  std::vector<MaSession*> expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (MprHashEntry* entry = sessions_.getFirst())
      endLocked(static_cast<MaSession*>(entry), expired);
  }
  runCallbacks(expired, mprGetTime());
}

// Takes the session out of the table and drops the table's hold.
void SessionTable::endLocked(MaSession* session, std::vector<MaSession*>& expired) {
  sessions_.remove(session);
  members_.erase(session);
  leaveIdleLocked(session);
  session->destroyed_ = true;
  // Requests waiting in acquire() wake, see destroyed_ and return false at once.
  session->ownerReleased_.notify_all();
  dropLocked(session, expired);
}

// A session of the table that only the table holds now joins the idle list's end.
void SessionTable::dropLocked(MaSession* session, std::vector<MaSession*>& expired) {
  // A new session starts at 2; release() makes it 1 and idle, and ending it then gives 0. If it is
  // ended while one request holds it, the count is also 1, but destroyed_ keeps it off the idle
  // list and its callback waits for that request's release().
  if (--session->references_ == 0) {
    expired.push_back(session);
  } else if (session->references_ == 1 && !session->destroyed_) {
    session->idlePlace_ = idle_.insert(idle_.end(), session);
    session->idle_ = true;
  }
}

void SessionTable::leaveIdleLocked(MaSession* session) {
  if (!session->idle_) return;
  idle_.erase(session->idlePlace_);
  session->idle_ = false;
}

size_t SessionTable::sessionsExaminedForTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return examined_;
}

// Call without holding mutex_: it is locked again below and is not recursive, and a callback may
// itself use the table.
void SessionTable::runCallbacks(std::vector<MaSession*>& expired, MprTime now) {
  for (MaSession* session : expired) {
    mprLog(4, "hjwebserver: session ended\n");
    session->runExpiryCallback();
  }
  if (expired.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (MaSession* session : expired) {
    session->retiredAt_ = now;
    retired_.push_back(session);
  }
}

}  // namespace webserver
