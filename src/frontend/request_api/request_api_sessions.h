// The session exports' work, shared by both families of the request API: the
// quota's checks and bookkeeping around the request's session side (eviction
// before a creation, the byte accounting of writes and deletes, renewing a
// session's activity on reads). Called on the Tav's thread with a handler
// found in the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/common/text_pairs.h"
#include "hj/brx/status_chain.h"

namespace tarvel {

class SessionManager;
class WebServiceRequestHandler;

// A session unless the request has one, after evicting the session with the
// least time left when the quota is full; the cookie line when one was made.
bool CreateRequestSession(WebServiceRequestHandler& handler, SessionManager& manager,
                          uint32_t timeoutMs, std::string& cookie, hj::brx::StatusChain& status);
bool ReadRequestSessionVariable(WebServiceRequestHandler& handler, SessionManager& manager,
                                const char* name, std::string& value, hj::brx::StatusChain& status);
void ReadAllRequestSessionVariables(WebServiceRequestHandler& handler, SessionManager& manager,
                                    bool renewAccess, TextPairs& pairs,
                                    hj::brx::StatusChain& status);
// Writes only when the session's share has room; the handler's answer (see
// RequestSession::writeSessionVariable), 0 for a refused write.
uint32_t WriteRequestSessionVariable(
    WebServiceRequestHandler& handler, SessionManager& manager, const char* name, const char* value,
    const std::function<void(const std::string&, hj::brx::StatusChain&)>& takeOld, bool& written,
    hj::brx::StatusChain& status);
void DeleteRequestSessionVariable(WebServiceRequestHandler& handler, SessionManager& manager,
                                  const char* name, hj::brx::StatusChain& status);

}  // namespace tarvel
