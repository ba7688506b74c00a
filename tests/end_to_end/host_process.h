// The host program hjwebserver run as a child process over a demo root laid
// out by scripts/demo in a scratch folder: the runtime module, the example
// packages in the install folder, a port of its own on 127.0.0.1, and the
// discovery service's mutex held by the test so that no companion process is
// started. The child runs in a process group of its own; one per test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/http_test_client.h"
#include "support/scratch_directory.h"

namespace end_to_end {

class HostProcess {
 public:
  HostProcess();
  ~HostProcess();  // kills a child still running
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Starts hjwebserver; true once it listens (port() is then its port), false
  // when it ended first (exitStatus() and errorText() say why).
  bool Start();
  // SIGTERM, then waits up to the time for the child to end; its exit status,
  // or -1 when it did not end in time.
  int Stop(int waitSeconds);
  // Whether any process of the child's group is still alive.
  bool GroupAlive() const;

  uint16_t port() const { return port_; }
  int exitStatus() const { return exitStatus_; }
  std::string errorText() const;

  // An empty reply (status 0) when none came within the time.
  HttpReply Get(const std::string& target, const std::string& headers = "",
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  HttpReply Send(const std::string& method, const std::string& target, const std::string& headers,
                 const std::string& body,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Paths inside the demo root.
  std::string Root(const std::string& relative = std::string()) const;
  std::string ServicesTree(const std::string& relative) const;
  std::string ServiceName() const { return serviceName_; }

 private:
  hj::support::ScratchDirectory scratch_;
  std::string serviceName_;
  int mutex_ = -1;
  pid_t child_ = -1;
  int exitStatus_ = -1;
  uint16_t port_ = 0;
};

// Every regular file below the folder, as paths relative to it.
std::string ListFiles(const std::string& folder);

}  // namespace end_to_end
