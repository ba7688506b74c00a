// A web server running in the test process on 127.0.0.1 (port 0) with the test
// handler module loaded, a scratch document root and its own configuration lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server.h"
#include "support/http_test_client.h"
#include "support/scratch_directory.h"

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the server with the common lines and the extra ones; fails the test when
  // it does not start.
  void StartServer(const std::string& extraLines = "");
  uint16_t port() const { return server_->port(); }
  // A request on a new connection, with extra header lines ("Name: value\r\n"); a
  // failed test and an empty reply when no answer came.
  HttpReply Get(const std::string& target, const std::string& headers = "");

  // Writes a file below the scratch directory (relative path) and returns its path.
  std::string WriteFile(const std::string& relativePath, const std::string& content);
  std::string dir() const { return scratch_.Path(); }

  // The test module's records, read through its ...ForTest exports.
  std::string ModuleEvents();
  int SessionExpiries();
  // Waits until count of the module's slow, wait and echo handlers have started
  // (since the test began); false when they did not within 10 s.
  bool WaitHandlersStarted(int count);

  std::unique_ptr<webserver::Server> server_;

 private:
  hj::support::ScratchDirectory scratch_{"webserver"};
  void* module_ = nullptr;
};

// The common configuration: the test module and its handler, short timeouts.
std::string BaseConfig(const std::string& documentRoot);
// The test module's path, from the build.
const char* TestModulePath();
