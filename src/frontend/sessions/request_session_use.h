// The sessions a running web-method request uses, held against eviction by the
// session quota: the one the request came with and one made for it. Their use
// ends with end() or this object. One per request; the request thread and the
// Tav's thread touch it one at a time.
#pragma once

#include "hj/brx/string_base.h"

class MaRequest;

namespace tarvel {

class SessionManager;

class RequestSessionUse {
 public:
  RequestSessionUse() = default;
  ~RequestSessionUse() { end(); }
  RequestSessionUse(const RequestSessionUse&) = delete;
  RequestSessionUse& operator=(const RequestSessionUse&) = delete;

  // The session the request came with, when it has one and there is a quota.
  void begin(MaRequest* request);
  // The session made for the request, which the quota already counts as used by it.
  void made(SessionManager& manager, const hj::brx::WString& id);
  void end();

 private:
  struct Use {
    SessionManager* manager = nullptr;  // the quota at the use's start
    hj::brx::WString id;
  };
  static void End(Use& use);

  Use came_, made_;
};

}  // namespace tarvel
