// Services built and started while the server answers requests over TCP:
// while a service reads its description and while a deployed package's
// library starts, the other services and the host's own documents answer
// as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/handlers/request_road_fixture.h"
#include "support/files.h"
#include "frontend/handlers/service_description.h"
#include "hj/brx/status_chain.h"
#include "service_management/web_service.h"
#include "service_model/packages/zip_builder.h"

namespace {

// Where the "Blocking" C_REST library's Init waits until the test opens it.
struct InitGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
};
InitGate g_initGate;

}  // namespace

// Found by the library among the program's symbols.
extern "C" __attribute__((visibility("default"))) void CRestInitHookForTest() {
  std::unique_lock<std::mutex> lock(g_initGate.mutex);
  g_initGate.entered = true;
  g_initGate.changed.notify_all();
  g_initGate.changed.wait(lock, [] { return g_initGate.open; });
}

namespace tarvel::testing {
namespace {

// A service of the C_REST test library of that name, whose Add answers a + b.
std::string CRestDescription(const std::string& name) {
  return "[Service]\nServiceName=" + name + "\nServiceType=C_REST\nServiceDllpath=" + name +
         ".so\nTavList=Add\nNumRoutingTemplates=1\n\n[Add]\nName=Add\nTerminalList=a:b:sum\n"
         "TerminalOutputType=PlainText\n" +
         AdderTerminals("Add") + Route(1, "/add/:a/:b", "Method", "GET", "Add");
}

class DeploymentRoadTest : public RequestRoadFixture {
 protected:
  void SetUp() override {
    RequestRoadFixture::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_initGate.mutex);
      g_initGate.entered = false;
      g_initGate.open = false;
    }
    LoadService("Calc",
                ServiceSection("Calc", "Add", 1) +
                    TavSection("Add", "adder.tav", "a:b:sum", "TerminalOutputType=PlainText") +
                    AdderTerminals("Add") + Route(1, "/add/:a/:b", "Method", "GET", "Add"),
                {{"adder.tav", kAdderTav}});
    StartServer();
    std::ofstream(DocumentRoot() + "/page.html") << "<p>the host's page</p>";
  }
  void TearDown() override {
    OpenGate();
    if (builder_.joinable()) builder_.join();
    RequestRoadFixture::TearDown();
  }
  static bool WaitInInit() {
    std::unique_lock<std::mutex> lock(g_initGate.mutex);
    return g_initGate.changed.wait_for(lock, std::chrono::seconds(10),
                                       [] { return g_initGate.entered; });
  }
  static void OpenGate() {
    std::lock_guard<std::mutex> lock(g_initGate.mutex);
    g_initGate.open = true;
    g_initGate.changed.notify_all();
  }
  // The other service, a document of the host, and the new service, which
  // claims nothing before it runs.
  void ExpectOthersAnswer(const std::string& newService) {
    const HttpReply calc = Request("GET", "/Calc/add/2/3");
    EXPECT_EQ(calc.status, 200);
    EXPECT_NE(calc.body.find('5'), std::string::npos) << calc.body;
    const HttpReply page = Request("GET", "/page.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<p>the host's page</p>");
    EXPECT_EQ(Request("GET", "/" + newService + "/add/2/3").status, 404);
  }

  std::thread builder_;  // joined before the fixture goes
  std::atomic<int32_t> built_{1};
};

// The description is a pipe that the test writes only once the requests
// have answered, standing in for one that takes long to read.
TEST_F(DeploymentRoadTest, OtherServicesAndTheHostsDocumentsAnswerWhileAServiceIsBuilt) {
  const std::string dir = ServiceDir("Orders");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Orders.so", std::ios::binary)
      << hj::support::ReadFile(CREST_LIBRARY_DIR "/Orders.so");
  const std::string description = dir + "/WebService.ini";
  ASSERT_EQ(mkfifo(description.c_str(), 0600), 0);
  builder_ = std::thread([this, dir] {
    hj::brx::StatusChain status;
    const std::unique_ptr<WebService> service =
        Manager().LoadServiceFromDirectory(hj::brx::WString(dir.c_str()), status);
    built_ = service != nullptr ? status.code : 1;
  });
  const int pipe = open(description.c_str(), O_WRONLY);  // once the service reads it
  ASSERT_GE(pipe, 0);
  ExpectOthersAnswer("Orders");
  const std::string text = CRestDescription("Orders");
  EXPECT_EQ(write(pipe, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(pipe);
  builder_.join();
  EXPECT_EQ(built_.load(), 0);
}

TEST_F(DeploymentRoadTest, OtherServicesAndTheHostsDocumentsAnswerWhileAPackageStarts) {
  const std::string install = hj::brx::NString(Manager().getInstallFolder()).c_str();
  std::filesystem::create_directories(install);
  const std::string package = install + "Blocking.krws";
  ASSERT_TRUE(belmix::test::WriteZip(
      package, {{"WebService.ini", CRestDescription("Blocking")},
                {"Blocking.so", hj::support::ReadFile(CREST_BLOCKING_LIBRARY)}}));
  builder_ = std::thread([this, package] {
    hj::brx::StatusChain status;
    Manager().LoadDeployedWebService(hj::brx::WString(package.c_str()), status);
    built_ = status.code;
  });
  ASSERT_TRUE(WaitInInit());
  ExpectOthersAnswer("Blocking");
  OpenGate();
  builder_.join();
  EXPECT_EQ(built_.load(), 0);
  const HttpReply started = Request("GET", "/Blocking/add/4/5");
  EXPECT_EQ(started.status, 200);
  EXPECT_NE(started.body.find('9'), std::string::npos) << started.body;
}

}  // namespace
}  // namespace tarvel::testing
