// A request's session side.
#include "frontend/sessions/request_session.h"

#include <cstring>

#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "frontend/sessions/session_manager.h"
#include "frontend/sessions/session_storage.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"
#include "webserver/ma_session.h"
#include "webserver/mpr_log.h"
#include "webserver/mpr_string.h"

namespace tarvel {
namespace {

using hj::traceengine::FunctionTraceScope;

const char* StringValue(const MprVar* property) {
  return property != nullptr && property->type == MPR_TYPE_STRING && property->string != nullptr
             ? property->string
             : "";
}

int64_t Length(const char* text) { return static_cast<int64_t>(std::strlen(text)); }

}  // namespace

// A null request and a missing session get different errors, and the difference matters:
// createSession and checkSession treat kStatusNoSession as an answer and clear it, but leave
// kStatusNoRequest in status.
MaSession* RequestSession::getSession(hj::brx::StatusChain& status) {
  if (status.IsError()) return nullptr;
  if (request_ == nullptr) {
    status.SetError(kStatusNoRequest);
    return nullptr;
  }
  MaSession* session = request_->getSession();
  if (session == nullptr) status.SetError(kStatusNoSession);
  return session;
}

hj::brx::WString RequestSession::getSessionID(hj::brx::StatusChain& status) {
  MaSession* session = getSession(status);
  return session != nullptr ? hj::brx::WString(session->getId()) : hj::brx::WString();
}

MprVar* RequestSession::getSessionVars(hj::brx::StatusChain& status) {
  MaSession* session = getSession(status);
  if (session == nullptr) return nullptr;
  MprVar* variables = session->getVariables();
  if (variables == nullptr || variables->type != MPR_TYPE_OBJECT) {
    status.SetError(kStatusNoSessionVariables);
    return nullptr;
  }
  return variables;
}

void RequestSession::setLastSessionActivity(hj::brx::StatusChain& status) {
  if (MaSession* session = getSession(status)) session->setLastAccess(mprGetTime());
}

bool RequestSession::createSession(SessionManager& quota, uint32_t timeoutMs, hj::brx::WString& id,
                                   hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagRequestHandler, "WebServiceRequestHandler::createSession");
  id = getSessionID(status);
  // Only kStatusNoSession leads on to a creation. An existing session returns false with its id
  // filled in, and a null request returns here with its error. The code is cleared next, or later
  // calls would take it for a failure.
  if (status.code != kStatusNoSession) return false;
  status.SetCode(0);
  // The timeout is taken as signed milliseconds and rounded up to seconds.
  const int64_t milliseconds = static_cast<int32_t>(timeoutMs);
  // 1 to 1000 ms give 1 second and 1500 ms give (1500 + 999) / 1000 = 2, so a short positive
  // timeout never becomes 0. The sum is 64-bit because 2147483647 + 999 would overflow an int. A
  // timeoutMs of 4294967295 is -1 here and gives 0.
  const int seconds =
      static_cast<int>(milliseconds > 0 ? (milliseconds + 999) / 1000 : milliseconds / 1000);
  MaSession* session = request_->createSession(seconds);
  if (session == nullptr) {
    status.SetError(kStatusNoSession);
    return false;
  }
  id = hj::brx::WString(session->getId());
  session->setExpiryCallback(&RequestSession::sessionExpiry, session);
  const char* hostName = request_->getHost()->getName();
  // The id is a credential: it stays out of the trace.
  HJ_TRACE_DETAIL(scope, "Creating session [(new)] on server [%s]", hostName);
  quota.createReservedSession(timeoutMs, id, hj::brx::WString(hostName), status);
  return true;
}

// Having no session is an answer here, not a failure: the code is reset to 0 and false is
// returned. Other errors stay in status.
bool RequestSession::checkSession(hj::brx::StatusChain& status) {
  if (status.IsError()) return false;
  getSession(status);
  if (status.code == kStatusNoSession) {
    status.SetCode(0);
    return false;
  }
  return !status.IsError();
}

void RequestSession::closeSession(hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  if (request_ == nullptr) {
    status.SetError(kStatusNoRequest);
    return;
  }
  request_->destroySession();
}

std::string RequestSession::getSessionIDCookie(hj::brx::StatusChain& status) {
  MaSession* session = getSession(status);
  if (session == nullptr) return {};
  return FormatSessionCookieLine(session->getId(), request_->getHost()->isSecure());
}

// The argument is judged before the session, so a null name gives kWarningMissingArgument even
// when there is no session.
MprVar* RequestSession::argumentSessionVars(bool argumentsGiven, hj::brx::StatusChain& status) {
  if (status.IsError()) return nullptr;
  if (!argumentsGiven) {
    status.SetCode(kWarningMissingArgument);
    return nullptr;
  }
  return getSessionVars(status);
}

// Only a successful read renews the session's activity; a name that is not found leaves value and
// the access time as they were.
bool RequestSession::readSessionVariable(const char* name, std::string& value,
                                         hj::brx::StatusChain& status) {
  MprVar* variables = argumentSessionVars(name != nullptr, status);
  if (variables == nullptr) return false;
  MprVar* property = mprGetProperty(variables, name, nullptr);
  if (property == nullptr) {
    status.SetError(kStatusVariableNotFound);
    return false;
  }
  value = StringValue(property);
  setLastSessionActivity(status);
  return true;
}

void RequestSession::readAllSessionVariables(TextPairs& pairs, bool renewAccess,
                                             hj::brx::StatusChain& status) {
  MprVar* variables = getSessionVars(status);
  if (variables == nullptr) return;
  for (MprVar* property = mprGetFirstProperty(variables, MPR_ENUM_DATA); property != nullptr;
       property = mprGetNextProperty(variables, property, MPR_ENUM_DATA)) {
    pairs.emplace_back(property->name != nullptr ? property->name : "", StringValue(property));
  }
  if (renewAccess) setLastSessionActivity(status);
}

// The change in bytes a write would cause, without writing. The name counts once, when the
// variable is new: "user" with "anna" costs 4 + 4 = 8. Replacing "anna" by "jo" gives 2 - 4 = -2,
// leaving 6, which is what deleteSessionVariable then returns. A 0 can also mean failure, so
// status has to be read.
int64_t RequestSession::checkStorageRequirement(const char* name, const char* value,
                                                hj::brx::StatusChain& status) {
  MprVar* variables = argumentSessionVars(name != nullptr && value != nullptr, status);
  if (variables == nullptr) return 0;
  if (MprVar* old = mprGetProperty(variables, name, nullptr))
    return Length(value) - Length(StringValue(old));
  return Length(name) + Length(value);
}

uint32_t RequestSession::writeSessionVariable(
    const char* name, const char* value,
    const std::function<void(const std::string&, hj::brx::StatusChain&)>& takeOld,
    hj::brx::StatusChain& status) {
  MprVar* variables = argumentSessionVars(name != nullptr && value != nullptr, status);
  if (variables == nullptr) return 0;
  uint32_t existed = 0;
  // Without takeOld the old value is not looked up, so the result is 0 even when one is replaced.
  // takeOld runs before the write, while the old text still exists, and can stop it by setting an
  // error.
  if (takeOld) {
    if (MprVar* old = mprGetProperty(variables, name, nullptr)) {
      takeOld(StringValue(old), status);
      existed = 1;
    }
    if (status.IsError()) return 0;
  }
  if (mprSetPropertyValue(variables, name, mprCreateStringVar(value, false)) == nullptr) {
    status.SetError(kStatusSetVariableRefused);
    return 0;
  }
  setLastSessionActivity(status);
  return existed;
}

// Returns the bytes set free, name and value together, which balances what checkStorageRequirement
// counted. Activity is renewed before the lookup, so deleting an unknown name still renews the
// session.
int64_t RequestSession::deleteSessionVariable(const char* name, hj::brx::StatusChain& status) {
  if (status.IsError()) {
    HJ_TRACE(Logger(), kTagRequestApi, "WebServiceRequestHandler::deleteSessionVariable",
             "Error set on function entry.\n");
    return 0;
  }
  if (name == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return 0;
  }
  setLastSessionActivity(status);
  MprVar* variables = getSessionVars(status);
  if (variables == nullptr) return 0;
  MprVar* old = mprGetProperty(variables, name, nullptr);
  if (old == nullptr) {
    status.SetError(kStatusVariableNotFound);
    return 0;
  }
  // Measured before the delete, because the length is read from the property's own text.
  const int64_t bytes = Length(StringValue(old)) + Length(name);
  mprDeleteProperty(variables, name);
  return bytes;
}

// Runs without a request: the argument is the session that createSession registered with
// setExpiryCallback, and the session manager comes from the frontend runtime.
void RequestSession::sessionExpiry(void* session) {
  ReleaseExpiredSession(GetFrontendRuntime().sessionManager, static_cast<MaSession*>(session));
}

}  // namespace tarvel
