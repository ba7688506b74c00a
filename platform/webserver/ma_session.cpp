// Sessions of the module interface.
#include "webserver/ma_session.h"

MaSession::MaSession(const char* id, int timeoutSeconds, MprTime now)
    : MprHashEntry(id), variables_(mprCreateObjVar(nullptr, 31)), lastAccess_(now), timeoutSeconds_(timeoutSeconds) {}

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
  if (callback != nullptr) callback(arg);
}
