// The request road in the test process.
#include "frontend/handlers/request_road_fixture.h"

#include <zlib.h>

#include <filesystem>

#include "execution/tav_calls/tav_password.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/request_handler_map.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_management/web_service.h"
#include "support/files.h"

namespace tarvel::testing {
namespace {

using hj::support::WriteFile;

// The checksum is written as a signed decimal, so a CRC with its top bit set comes out negative:
// 0xFFFFFFFF becomes "-1".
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
  // Passing the fixture itself as the receiver of Tav call events is what lets
  // EventTavInstanceBegin run the actions set by OnTavBegin.
  manager_->CreateApplicationServer(TavPassword(), *this, status);
  ASSERT_EQ(status.code, 0);
  GetFrontendRuntime().serviceManager = manager_.get();
  WebServiceRequestHandler::ResetRequestIds();
  handlerService_ = std::make_unique<WebServiceManagerHandlerService>();
}

// Takes things down in the reverse order of their use. The server is optional, since a test may
// never call StartServer. The global runtime is reset before the manager is destroyed, because it
// holds a raw pointer to it.
void RequestRoadFixture::TearDown() {
  if (server_) {
    EXPECT_TRUE(server_->Stop());
  }
  server_.reset();  // the root handlers unregister their hosts
  handlerService_.reset();
  GetFrontendRuntime() = FrontendRuntime();
  manager_.reset();
  environment_.reset();
}

// An empty name yields the services root with a trailing slash, and ".." yields its parent; tests
// rely on both.
std::string RequestRoadFixture::ServiceDir(const std::string& name) const {
  return hj::brx::NString(manager_->getDeployedRoot()).c_str() + std::string("/") + name;
}

std::string RequestRoadFixture::DocumentRoot() const { return environment_->Path("www"); }

std::string RequestRoadFixture::TempFolder() const {
  return hj::brx::NString(manager_->getTempFolder()).c_str();
}

void RequestRoadFixture::WriteHostIni(const std::string& text) {
  WriteFile(environment_->Path("host/hjhost.ini"), text);
}

void RequestRoadFixture::LoadService(const std::string& name, std::string description,
                                     const Files& files) {
  const std::string dir = ServiceDir(name);
  for (const auto& [path, content] : files) {
    // The length check keeps the subtraction from wrapping on short names.
    const bool tav = path.size() > 4 && path.compare(path.size() - 4, 4, ".tav") == 0;
    const std::string text = tav ? "KRTAV 1\n" + content + "End\n" : content;
    WriteFile(dir + "/" + path, text);
    const std::string marker = "@CRC:" + path + "@";
    // Each search starts again from the beginning and still ends, because the replacement is a
    // decimal number and cannot contain a marker. The checksum covers the text as written to disk,
    // with the header and End line included.
    for (size_t at = description.find(marker); at != std::string::npos;
         at = description.find(marker)) {
      description.replace(at, marker.size(), Crc(text));
    }
  }
  WriteFile(dir + "/WebService.ini", description);
  hj::brx::StatusChain status;
  std::shared_ptr<WebService> service = manager_->CreateWebService(
      hj::brx::NString(dir.c_str()), hj::brx::NString((dir + "/WebService.ini").c_str()), status);
  // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
  // service.
  ASSERT_TRUE(service) << name << " did not load";
  ASSERT_EQ(status.code, 0);
  manager_->InsertWebService(service, status);
  service->Start(status);
  ASSERT_EQ(status.code, 0);
}

void RequestRoadFixture::StartServer(const std::string& extraLines) {
  const std::string www = DocumentRoot();
  std::filesystem::create_directories(www);
  // Port 0 lets the system pick a free port, which Port() reports afterwards. The DuDare handler
  // comes from handlerService_, so SetUp must have run first.
  const std::string text = "Listen 127.0.0.1:0\nDocumentRoot " + www +
                           "\nAddHandler DuDare\nThreadLimit 4\nTimeout 5\nLogLevel 0\n" +
                           extraLines;
  std::string error;
  server_ = hj::support::InProcessServer::Start(text, environment_->Path(), error);
  ASSERT_TRUE(server_) << error;
}

MaHost* RequestRoadFixture::ServerHost() {
  return manager_->FindVirtualHostByName(("127.0.0.1:" + std::to_string(server_->Port())).c_str());
}

HttpReply RequestRoadFixture::Request(const std::string& method, const std::string& target,
                                      const std::string& headers, const std::string& body) {
  HttpTestClient client(server_->Port());
  std::string extra = headers;
  // A POST with no body still announces "Content-Length: 0". The caller's header lines must each
  // end in CRLF, because this line is appended straight after them.
  if (!body.empty() || method == "POST")
    extra += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  client.send(RequestText(method, target, extra) + body);
  const std::optional<HttpReply> reply = client.receive(method == "HEAD");
  EXPECT_TRUE(reply) << method << " " << target;
  // A missing reply is recorded as a failure and an empty reply is returned, so callers can go on
  // comparing without a null check.
  return reply.value_or(HttpReply{});
}

void RequestRoadFixture::OnTavBegin(const std::string& tavName,
                                    std::function<void(uint32_t)> action) {
  std::lock_guard<std::mutex> lock(actionsMutex_);
  // A second action for the same Tav replaces the first, which tests use to change behaviour row
  // by row.
  actions_[tavName] = std::move(action);
}

void RequestRoadFixture::EventTavInstanceBegin(uint32_t, const hj::brx::WString& tavName) {
  std::function<void(uint32_t)> action;
  {
    std::lock_guard<std::mutex> lock(actionsMutex_);
    const auto found = actions_.find(hj::brx::NString(tavName).c_str());
    if (found == actions_.end()) return;
    // The action is copied and run after the lock is released. One that blocks, as in the test of
    // wrapped ids, would otherwise stop every other request at its own Tav begin.
    action = found->second;
  }
  // The event carries no request id, so the action runs once for each live request. A test that
  // counts on one call must have a single request live at that moment.
  for (uint32_t id : RequestHandlerMap::Instance().LiveIdsForTest()) action(id);
}

}  // namespace tarvel::testing
