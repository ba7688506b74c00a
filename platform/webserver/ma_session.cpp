// Sessions of the module interface.
#include "webserver/ma_session.h"

#include "webserver/mpr_log.h"

MaSession::MaSession(const char* id, int timeoutSeconds, MprTime now)
    : MprHashEntry(id),
      variables_(mprCreateObjVar(nullptr, 31)),
      lastAccess_(now),
      timeoutSeconds_(timeoutSeconds) {}

MaSession::~MaSession() { mprDestroyVar(&variables_); }

void MaSession::setExpiryCallback(MaSessionExpiryProc callback, void* arg) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  expiryCallback_ = callback;
  expiryArg_ = arg;
}

void MaSession::runExpiryCallback() {
  MaSessionExpiryProc callback;
  void* arg;
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback = expiryCallback_;
    arg = expiryArg_;
    expiryCallback_ = nullptr;  // exactly once
  }
  if (callback == nullptr) return;
  // Callbacks run on the server's threads and in request destructors, where an
  // exception would end the process; the other sessions ending with this one must
  // still end.
  try {
    callback(arg);
  } catch (...) {
    mprLog(1, "hjwebserver: a session expiry callback failed\n");
  }
}
