// The whole request road in the test process: the stand-in engine, a service
// registry over a scratch services tree, the handler service "DuDare" and the
// host web server on 127.0.0.1 (port 0) with it as its handler. Services are
// written as directories (description, Tav files, documents) and loaded. Tav
// call begin events can run an action on the live request, standing in for a
// Tav's own calls of the request API. One per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/engine_environment.h"
#include "execution/tav_calls/tav_call_hooks.h"
#include "frontend/handlers/web_service_manager_handler_service.h"
#include "support/http_test_client.h"
#include "support/in_process_server.h"
#include "service_management/service_manager.h"

namespace tarvel::testing {

class RequestRoadFixture : public ::testing::Test, private TavCallEvents {
 protected:
  using Files = std::map<std::string, std::string>;  // relative path -> content

  void SetUp() override;
  void TearDown() override;

  // Writes the service directory and loads and starts the service; Tav files
  // are "name.tav" entries holding only their body, and "@CRC:name@" in the
  // description becomes that Tav file's checksum.
  void LoadService(const std::string& name, std::string description, const Files& files);
  // Starts the server with these extra configuration lines.
  void StartServer(const std::string& extraLines = "");
  HttpReply Request(const std::string& method, const std::string& target,
                    const std::string& headers = "", const std::string& body = "");
  uint16_t Port() const { return server_->Port(); }  // after StartServer
  std::string ServiceDir(const std::string& name) const;
  // The host's own documents, served for requests no service claims.
  std::string DocumentRoot() const;
  std::string TempFolder() const;
  // The host program's INI file, which the service manager reads its settings from.
  void WriteHostIni(const std::string& text);
  ServiceManager& Manager() { return *manager_; }
  // The virtual host of the started server, as its root handler registered it.
  MaHost* ServerHost();

  // Runs on the request thread when a call of that Tav begins, with the id of
  // the request being served.
  void OnTavBegin(const std::string& tavName, std::function<void(uint32_t requestId)> action);

 private:
  void EventTavInstanceBegin(uint32_t serviceHandle, const hj::brx::WString& tavName) override;
  void EventTavInstanceEnd(uint32_t, const hj::brx::WString&, hj::brx::AbsTime) override {}

  std::unique_ptr<EngineEnvironment> environment_;
  std::unique_ptr<ServiceManager> manager_;
  std::unique_ptr<WebServiceManagerHandlerService> handlerService_;
  std::unique_ptr<hj::support::InProcessServer> server_;
  std::mutex actionsMutex_;
  std::map<std::string, std::function<void(uint32_t)>> actions_;
};

}  // namespace tarvel::testing
