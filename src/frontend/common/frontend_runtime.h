// The process-wide objects the front end works with. The runtime's start-up
// sets them and its release clears them; in between they are only read, on any
// thread, without a lock. Pieces that later parts of the runtime provide come
// in as functions, empty until then.
#pragma once

#include <cstdint>
#include <functional>

namespace tarvel {

class ServiceManager;
class SessionManager;

struct FrontendRuntime {
  ServiceManager* serviceManager = nullptr;
  // Told the port text of every virtual host that maps the handler (status
  // publishing keeps the first that is not empty).
  std::function<void(const char* port)> serverPort;
  // The quota over the web server's sessions; without it the request API's
  // session calls answer -67150.
  SessionManager* sessionManager = nullptr;
  // "MaximumWorkerPercentPerService": of the host's workers (ThreadLimit), the
  // share that one service's web-method requests may hold at once.
  int32_t workerPercentPerService = 100;
};

FrontendRuntime& GetFrontendRuntime();

}  // namespace tarvel
