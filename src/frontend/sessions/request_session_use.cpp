// Sessions in use by a running request.
#include "frontend/sessions/request_session_use.h"

#include "frontend/common/frontend_runtime.h"
#include "frontend/sessions/session_manager.h"
#include "webserver/ma_request.h"

namespace tarvel {

void RequestSessionUse::begin(MaRequest* request) {
  const char* id = request != nullptr ? request->getSessionId() : "";
  SessionManager* manager = GetFrontendRuntime().sessionManager;
  if (*id == '\0' || manager == nullptr)
    return;  // the road of a request without a session stays as it was
  End(came_);
  came_.manager = manager;
  came_.id = hj::brx::WString(id);
  manager->beginUse(came_.id);
}

void RequestSessionUse::made(SessionManager& manager, const hj::brx::WString& id) {
  End(made_);
  made_.manager = &manager;
  made_.id = id;
}

void RequestSessionUse::end() {
  End(came_);
  End(made_);
}

void RequestSessionUse::End(Use& use) {
  // A quota the runtime's release has already taken away is not touched.
  if (use.manager != nullptr && use.manager == GetFrontendRuntime().sessionManager)
    use.manager->endUse(use.id);
  use = Use();
}

}  // namespace tarvel
