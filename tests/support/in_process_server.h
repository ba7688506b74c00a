// The host web server running inside the test process, started from the text
// of a configuration file. Tests outside the web server's own folder use it
// instead of the server's private classes; only this part of the support
// library sees them. Start and stop on one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace hj::support {

class InProcessServer {
 public:
  // Null with error set (the configuration line and message, or why it did not
  // start). Relative paths in configText are resolved against baseDirectory;
  // sessions are swept every sessionSweepInterval.
  static std::unique_ptr<InProcessServer> Start(
      const std::string& configText, const std::string& baseDirectory, std::string& error,
      std::chrono::milliseconds sessionSweepInterval = std::chrono::seconds(1));
  ~InProcessServer();  // stops the server when Stop was not called
  InProcessServer(const InProcessServer&) = delete;
  InProcessServer& operator=(const InProcessServer&) = delete;

  // false when requests were still running after the shutdown timeout.
  bool Stop();
  uint16_t Port(size_t listener = 0) const;

 private:
  struct State;
  explicit InProcessServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace hj::support
