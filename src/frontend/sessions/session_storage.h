// What ties the web server's sessions to the quota: the cookie line that carries
// a session's id, and the release of an ended session's record and bytes (the
// work of the expiry callback). Thread-safe as SessionManager is.
#pragma once

#include <cstdint>
#include <string>

class MaSession;

namespace tarvel {

class SessionManager;

// "Set-Cookie: _appwebSessionId_=<id>; path=/; secure" on a secure host, with an
// empty last parameter otherwise; at most 8191 characters.
std::string FormatSessionCookieLine(const char* sessionId, bool secureHost);

// The stored bytes of the session's variables: the lengths of their names and values.
int64_t SessionVariableBytes(MaSession* session);

// Takes the session's bytes off the quota and forgets its record. A manager that
// no longer knows the session (evicted first) is no error; null arguments do nothing.
void ReleaseExpiredSession(SessionManager* manager, MaSession* session);

}  // namespace tarvel
