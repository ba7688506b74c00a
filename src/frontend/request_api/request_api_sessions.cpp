// Session exports over the quota.
#include "frontend/request_api/request_api_sessions.h"

#include "frontend/common/frontend_runtime.h"
#include "frontend/sessions/request_session.h"
#include "frontend/sessions/session_manager.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_management/service_manager.h"

namespace tarvel {
namespace {

void RenewActivity(RequestSession& session, SessionManager& manager, hj::brx::StatusChain& status) {
  const hj::brx::WString id = session.getSessionID(status);
  // A change of 0 bytes leaves the stored amount as it is; the call is made for the sake of the
  // activity record.
  manager.updateCurrentUsage(id, 0, status);
}

}  // namespace

bool CreateRequestSession(WebServiceRequestHandler& handler, SessionManager& manager,
                          uint32_t timeoutMs, std::string& cookie, hj::brx::StatusChain& status) {
  if (status.IsError()) return false;
  RequestSession session(handler.getRequest());
  // A chain of its own, so that finding no session, the normal case here, does not mark the
  // caller's status.
  hj::brx::StatusChain lookup;
  // A request that already has a session gets false with the status and cookie untouched.
  if (session.checkSession(lookup)) return false;
  // A place is reserved before the session exists, so a full quota refuses the call before
  // anything is made. The callback lets the manager have another session destroyed, by host name
  // and id.
  const bool reserved = manager.reserveSession(
      [](const hj::brx::WString& hostName, const hj::brx::WString& id) {
        // The result of destroying is kept apart: a failure there does not become the new
        // session's error.
        hj::brx::StatusChain destroy;
        if (ServiceManager* services = GetFrontendRuntime().serviceManager) {
          services->DestroySession(hj::brx::NString(hostName).c_str(), hj::brx::NString(id).c_str(),
                                   destroy);
        }
      },
      status);
  if (!reserved) return false;
  hj::brx::WString id;
  const bool created = session.createSession(manager, timeoutMs, id, status);
  // The reservation has to be given back when no session came of it, or the place would stay
  // taken.
  if (!created) manager.cancelReservation();
  if (!created || status.IsError()) return false;
  handler.sessionUse().made(manager, id);
  // A failure here is left in status while the answer stays true, because the session exists.
  cookie = session.getSessionIDCookie(status);
  return true;
}

bool ReadRequestSessionVariable(WebServiceRequestHandler& handler, SessionManager& manager,
                                const char* name, std::string& value,
                                hj::brx::StatusChain& status) {
  RequestSession session(handler.getRequest());
  if (!session.readSessionVariable(name, value, status)) return false;
  // Renewal follows a successful read only. If it fails the answer is false, though value is
  // already filled.
  RenewActivity(session, manager, status);
  return !status.IsError();
}

void ReadAllRequestSessionVariables(WebServiceRequestHandler& handler, SessionManager& manager,
                                    bool renewAccess, TextPairs& pairs,
                                    hj::brx::StatusChain& status) {
  RequestSession session(handler.getRequest());
  session.readAllSessionVariables(pairs, renewAccess, status);
  if (!status.IsError()) RenewActivity(session, manager, status);
}

uint32_t WriteRequestSessionVariable(
    WebServiceRequestHandler& handler, SessionManager& manager, const char* name, const char* value,
    const std::function<void(const std::string&, hj::brx::StatusChain&)>& takeOld, bool& written,
    hj::brx::StatusChain& status) {
  written = false;
  RequestSession session(handler.getRequest());
  const int64_t bytes = session.checkStorageRequirement(name, value, status);
  if (status.code != 0) return 0;  // a missing argument stops here too
  const hj::brx::WString id = session.getSessionID(status);
  // The quota is asked before the write, so a refusal leaves the session unchanged.
  if (!manager.checkStorageAvailability(id, bytes, status)) return 0;
  const uint32_t answer = session.writeSessionVariable(name, value, takeOld, status);
  if (status.IsError()) return 0;
  // Set before the usage update, whose failure does not undo the stored value.
  written = true;
  manager.updateCurrentUsage(id, bytes, status);
  return answer;
}

void DeleteRequestSessionVariable(WebServiceRequestHandler& handler, SessionManager& manager,
                                  const char* name, hj::brx::StatusChain& status) {
  RequestSession session(handler.getRequest());
  const int64_t bytes = session.deleteSessionVariable(name, status);
  // With 0 bytes freed there is nothing to book, and activity is not renewed either.
  if (status.IsError() || bytes == 0) return;
  // The freed size is booked as a negative change: 40 bytes deleted are passed as -40.
  manager.updateCurrentUsage(session.getSessionID(status), -bytes, status);
}

}  // namespace tarvel
