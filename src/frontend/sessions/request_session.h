// One request's side of the web server's sessions: finding, creating and
// closing the request's session, the cookie line, and reading, writing and
// deleting session variables with the byte counts the quota needs. A view
// over the request, made per call; the request API uses it on the Tav's
// thread while the request thread waits. The quota itself is SessionManager's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/common/text_pairs.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "webserver/mpr_var.h"

class MaRequest;
class MaSession;

namespace tarvel {

class SessionManager;

class RequestSession {
 public:
  explicit RequestSession(MaRequest* request) : request_(request) {}

  // No request: -67152; no session: -67302.
  MaSession* getSession(hj::brx::StatusChain& status);
  hj::brx::WString getSessionID(hj::brx::StatusChain& status);
  // The session's variable object; -67153 when it has none.
  MprVar* getSessionVars(hj::brx::StatusChain& status);
  void setLastSessionActivity(hj::brx::StatusChain& status);

  // A session of timeoutMs (whole seconds, rounded up) unless the request has
  // one; true when made, and then known to the quota in the place reserved for
  // it (SessionManager::reserveSession). id: the request's session.
  bool createSession(SessionManager& quota, uint32_t timeoutMs, hj::brx::WString& id,
                     hj::brx::StatusChain& status);
  bool checkSession(hj::brx::StatusChain& status);  // a missing session is no error
  void closeSession(hj::brx::StatusChain& status);
  // The "Set-Cookie:" line of the request's session.
  std::string getSessionIDCookie(hj::brx::StatusChain& status);

  // Null name: 67201; missing: -67303. Renews the session's last access.
  bool readSessionVariable(const char* name, std::string& value, hj::brx::StatusChain& status);
  void readAllSessionVariables(TextPairs& pairs, bool renewAccess, hj::brx::StatusChain& status);
  // The bytes a write would add (negative when it shrinks); 0 and 67201 for null texts.
  int64_t checkStorageRequirement(const char* name, const char* value,
                                  hj::brx::StatusChain& status);
  // Writes the variable; takeOld (may be empty) first receives an existing old
  // value. 1 when the variable existed and takeOld was given, else 0.
  uint32_t writeSessionVariable(
      const char* name, const char* value,
      const std::function<void(const std::string&, hj::brx::StatusChain&)>& takeOld,
      hj::brx::StatusChain& status);
  // The bytes freed: the lengths of the name and the old value; 0 when missing.
  int64_t deleteSessionVariable(const char* name, hj::brx::StatusChain& status);

  // The expiry callback given to the web server (argument: the session):
  // releases the session's record and bytes from the quota.
  static void sessionExpiry(void* session);

 private:
  // The session's variables for a call whose texts are all given; null on an
  // earlier error, and 67201 when a text is missing.
  MprVar* argumentSessionVars(bool argumentsGiven, hj::brx::StatusChain& status);

  MaRequest* const request_;
};

}  // namespace tarvel
