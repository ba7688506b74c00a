// The request road in the test process.
#include "frontend/request_road_fixture.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config_parser.h"
#include "execution/tav_calls/tav_password.h"
#include "frontend/frontend_runtime.h"
#include "frontend/request_handler_map.h"
#include "frontend/web_service_request_handler.h"
#include "service_management/web_service.h"

namespace tarvel::testing {
namespace {

// Runs a whole web service stack inside the test process and talks to it over real HTTP
// connections. SetUp builds the environment and the service manager and publishes the manager in
// the global frontend runtime. A test then writes and starts its services with LoadService, opens
// the server with StartServer and sends requests with Request; TearDown takes it all down in
// reverse. The fixture is also handed to the application server, whose begin events run the
// actions a test registered by name.
void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Gives the checksum as signed decimal text, so values from 0x80000000 up turn negative:
// "123456789" has CBF43926 and gives -873187034. Empty content gives 0.
std::string Crc(const std::string& content) {
  return std::to_string(static_cast<int32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))));
}

}  // namespace

void RequestRoadFixture::SetUp() {
  environment_ = std::make_unique<EngineEnvironment>();
  environment_->UseRegistry("../frontend/registry.ini");
  manager_ = std::make_unique<ServiceManager>();
  hj::brx::StatusChain status;
  manager_->CreateApplicationServer(TavPassword(), *this, status);
  // A failure here leaves SetUp early, but TearDown still runs and has to cope with members that
  // were never set.
  ASSERT_EQ(status.code, 0);
  // A plain pointer: manager_ stays the owner, so TearDown clears the runtime before it destroys
  // the manager.
  GetFrontendRuntime().serviceManager = manager_.get();
  WebServiceRequestHandler::ResetRequestIds();
  handlerService_ = std::make_unique<WebServiceManagerHandlerService>();
}

void RequestRoadFixture::TearDown() {
  // Null when the test never started a server.
  if (server_) {
    EXPECT_TRUE(server_->stop());
  }
  server_.reset();  // the root handlers unregister their hosts
  handlerService_.reset();
  GetFrontendRuntime() = FrontendRuntime();
  manager_.reset();
  environment_.reset();
}

std::string RequestRoadFixture::ServiceDir(const std::string& name) const {
  return hj::brx::NString(manager_->getDeployedRoot()).c_str() + std::string("/") + name;
}

std::string RequestRoadFixture::TempFolder() const { return hj::brx::NString(manager_->getTempFolder()).c_str(); }

void RequestRoadFixture::WriteHostIni(const std::string& text) { WriteFile(environment_->Path("host/hjhost.ini"), text); }

// The description is taken by value because its @CRC:path@ markers are replaced in place.
void RequestRoadFixture::LoadService(const std::string& name, std::string description, const Files& files) {
  const std::string dir = ServiceDir(name);
  for (const auto& [path, content] : files) {
    const bool tav = path.size() > 4 && path.compare(path.size() - 4, 4, ".tav") == 0;
    // The content must end with a line break, or End would join its last line. The checksum covers
    // this wrapped text.
    const std::string text = tav ? "KRTAV 1\n" + content + "End\n" : content;
    WriteFile(dir + "/" + path, text);
    const std::string marker = "@CRC:" + path + "@";
    // Ends because a checksum holds no @ and so cannot form a new marker.
    for (size_t at = description.find(marker); at != std::string::npos; at = description.find(marker)) {
      description.replace(at, marker.size(), Crc(text));
    }
  }
  WriteFile(dir + "/WebService.ini", description);
  hj::brx::StatusChain status;
  std::shared_ptr<WebService> service =
      manager_->CreateWebService(hj::brx::NString(dir.c_str()), hj::brx::NString((dir + "/WebService.ini").c_str()), status);
  ASSERT_TRUE(service) << name << " did not load";
  ASSERT_EQ(status.code, 0);
  manager_->InsertWebService(service, status);
  service->Start(status);
  ASSERT_EQ(status.code, 0);
}

void RequestRoadFixture::StartServer(const std::string& extraLines) {
  const std::string www = environment_->Path("www");
  std::filesystem::create_directories(www);
  // Port 0 lets the system pick a free port, which Port() reports.
  const std::string text = "Listen 127.0.0.1:0\nDocumentRoot " + www +
                           "\nAddHandler DuDare\nThreadLimit 4\nTimeout 5\nLogLevel 0\n" + extraLines;
  webserver::ServerConfig config;
  webserver::ConfigError parseError;
  ASSERT_TRUE(webserver::ParseConfig(text, environment_->Path(), config, parseError)) << parseError.message;
  std::string error;
  server_ = webserver::Server::Start(config, webserver::ServerOptions(), error);
  ASSERT_TRUE(server_) << error;
}

HttpReply RequestRoadFixture::Request(const std::string& method, const std::string& target,
                                      const std::string& headers, const std::string& body) {
  HttpTestClient client(server_->port());
  std::string extra = headers;
  // Each line in headers must already end in a line break, since this one is appended directly. An
  // empty POST still announces length 0.
  if (!body.empty() || method == "POST") extra += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  client.send(RequestText(method, target, extra) + body);
  // A HEAD reply has no body, whatever length its headers give.
  const std::optional<HttpReply> reply = client.receive(method == "HEAD");
  EXPECT_TRUE(reply) << method << " " << target;
  return reply.value_or(HttpReply{});
}

uint16_t RequestRoadFixture::Port() const { return server_->port(); }

// A file that cannot be opened reads as empty.
std::string RequestRoadFixture::FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void RequestRoadFixture::OnTavBegin(const std::string& tavName, std::function<void(uint32_t)> action) {
  std::lock_guard<std::mutex> lock(actionsMutex_);
  actions_[tavName] = std::move(action);
}

void RequestRoadFixture::EventTavInstanceBegin(uint32_t, const hj::brx::WString& tavName) {
  std::function<void(uint32_t)> action;
  {
    std::lock_guard<std::mutex> lock(actionsMutex_);
    const auto found = actions_.find(hj::brx::NString(tavName).c_str());
    if (found == actions_.end()) return;
    // Copied so that it runs without the lock; an action may then call OnTavBegin itself.
    action = found->second;
  }
  // Runs once for each live request, so two at a time mean two calls.
  for (uint32_t id : RequestHandlerMap::Instance().LiveIdsForTest()) action(id);
}

}  // namespace tarvel::testing
