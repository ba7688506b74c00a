// A running web server built from a ServerConfig: it binds the listeners, loads the
// modules in order, asks the handler services for each AddHandler's handler,
// starts the modules and serves on worker threads until stop(). stop() closes the
// listeners and idle connections, lets the running requests finish (half of
// ShutdownTimeout, then it aborts their bodies and handlers and waits the other
// half), ends the sessions (their callbacks run), deletes the handlers and stops
// the modules in reverse order. Start and stop on one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server_config.h"
#include "webserver/ma_api.h"

namespace webserver {

struct ServerOptions {
  std::chrono::milliseconds sessionSweepIntervalForTest{1000};
};

class MA_API Server {
 public:
  // Null with error set (naming the configuration line where there is one).
  static std::unique_ptr<Server> Start(const ServerConfig& config, const ServerOptions& options,
                                       std::string& error);
  ~Server();  // stops the server
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // false when requests were still running after ShutdownTimeout: the server then
  // left its threads and modules as they were, and the process should exit.
  bool stop();

  // "address:port" of each listener, in Listen order.
  std::vector<std::string> addresses() const;
  uint16_t port(size_t listener = 0) const;

 private:
  struct State;
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace webserver
