// Hosts and requests without a server or a connection, for tests of handler
// modules: a request's body comes from a string and what its answer sends collects
// in another. Not for use outside tests. One thread at a time per request.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

struct MaHostOptionsForTest {
  std::string name = "127.0.0.1:8080";
  std::string documentRoot = "/nonexistent";
  MaLimits limits = kDefaultMaLimits;
  int sessionTimeoutSeconds = 1800;
};

MA_API std::unique_ptr<MaHost> MakeHostForTest(
    const MaHostOptionsForTest& options = MaHostOptionsForTest());

class MA_API MaRequestForTest {
 public:
  // target as a client sends it ("/a/b?x=1"), normalised as the server does; fields
  // are header names and values. A body sets Content-Length. Throws
  // std::invalid_argument for a target the server would refuse.
  MaRequestForTest(MaHost* host, const std::string& method, const std::string& target,
                   const std::vector<std::pair<std::string, std::string>>& fields = {},
                   const std::string& body = "");
  ~MaRequestForTest();
  MaRequestForTest(const MaRequestForTest&) = delete;
  MaRequestForTest& operator=(const MaRequestForTest&) = delete;

  MaRequest* request();
  const std::string& sent() const;  // everything the answer wrote, head included

 private:
  struct State;
  std::unique_ptr<State> state_;
};
