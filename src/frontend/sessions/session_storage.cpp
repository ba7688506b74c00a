/*
 * Builds the session cookie line, measures what a session's variables occupy, and uses that
 * measure to take an ended session off the quota.
 */
#include "frontend/sessions/session_storage.h"

#include <cstring>

#include "frontend/sessions/session_manager.h"
#include "webserver/ma_session.h"
#include "webserver/mpr_string.h"

namespace tarvel {

namespace {

constexpr int kMaxCookieLine = 8192;
constexpr char kSessionCookieName[] = "_appwebSessionId_";

}  // namespace

std::string FormatSessionCookieLine(const char* sessionId, bool secureHost) {
  char* line = nullptr;
  // A negative length means formatting failed and gives an empty line. The text is copied before
  // the buffer is freed.
  const int length =
      mprAllocSprintf(&line, kMaxCookieLine, "Set-Cookie: %s=%s; path=%s; %s", kSessionCookieName,
                      sessionId == nullptr ? "" : sessionId, "/", secureHost ? "secure" : "");
  std::string text = length < 0 ? std::string() : std::string(line, static_cast<size_t>(length));
  mprFree(line);
  return text;
}

// Names count for every type, values just for strings: "cart" holding "abc" adds 7, while "cart"
// holding a number adds 4.
int64_t SessionVariableBytes(MaSession* session) {
  MprVar* variables = session->getVariables();
  int64_t bytes = 0;
  for (MprVar* property = mprGetFirstProperty(variables, MPR_ENUM_DATA); property != nullptr;
       property = mprGetNextProperty(variables, property, MPR_ENUM_DATA)) {
    if (property->name != nullptr) bytes += static_cast<int64_t>(std::strlen(property->name));
    if (property->type == MPR_TYPE_STRING && property->string != nullptr) {
      bytes += static_cast<int64_t>(std::strlen(property->string));
    }
  }
  return bytes;
}

void ReleaseExpiredSession(SessionManager* manager, MaSession* session) {
  if (manager == nullptr || session == nullptr) return;
  const hj::brx::WString id(session->getId());
  hj::brx::StatusChain status;  // its own chain: a forgotten record is nothing to report
  // The bytes come off first because this call needs the record. For an unknown id it leaves an
  // error in status, and deleteSession then returns at once.
  manager->updateCurrentUsage(id, -SessionVariableBytes(session), status);
  manager->deleteSession(id, status);
}

}  // namespace tarvel
