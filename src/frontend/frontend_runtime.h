// The process-wide objects the front end works with. The runtime's start-up
// sets them and its release clears them; in between they are only read, on any
// thread, without a lock. Pieces that later parts of the runtime provide come
// in as functions, empty until then.
#pragma once

#include <functional>
#include <string>

namespace tarvel {

class ServiceManager;
class WebServiceRequestHandler;

struct FrontendRuntime {
  ServiceManager* serviceManager = nullptr;
  // Told the port text of every virtual host that maps the handler (status
  // publishing keeps the first that is not empty).
  std::function<void(const char* port)> serverPort;
  // The API-key check of a route that demands a key: true lets the request
  // through; a refusal may give a reason for the "Reason-Phrase:" header.
  // Without a check every such request is refused.
  std::function<bool(WebServiceRequestHandler& handler, std::string& reason)> authenticate;
};

FrontendRuntime& GetFrontendRuntime();

}  // namespace tarvel
