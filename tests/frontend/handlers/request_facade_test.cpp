// The request facade's decisions, one table: which requests it accepts, as
// what, with which document and which SERVICE_NAME.
#include "frontend/handlers/web_service_request_handler_facade.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "frontend/handlers/request_road_fixture.h"
#include "frontend/handlers/service_description.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/root_handler.h"
#include "frontend/handlers/web_service_manager_handler_service.h"
#include "support/files.h"
#include "webserver/ma_for_test.h"

namespace tarvel::testing {
namespace {

// The extra keys land in the [Service] section because they are inserted before the first Tav
// section starts. NumRoutingTemplates must equal the number of Route calls, here three.
std::string Service(const std::string& name, const std::string& extraKeys) {
  return "[Service]\nServiceName=" + name + "\nServiceType=Zorv_REST" +
         "\nTargetPlatform=Windows x64\nTavList=Add\nNumRoutingTemplates=3\n" + extraKeys + "\n" +
         TavSection("Add", "adder.tav", "a:b:sum", "TerminalOutputType=JSON") +
         AdderTerminals("Add") + Route(1, "/add/:a/:b", "Method", "GET", "Add") +
         Route(2, "/docs", "Static", "GET", "") + Route(3, "/", "Static", "GET", "");
}

class RequestFacadeTest : public RequestRoadFixture {
 protected:
  void SetUp() override {
    RequestRoadFixture::SetUp();
    // The .keep entries exist to create directories: docs/empty has no index.html, and in
    // docs/deep the name index.html is itself a directory, so a default document lookup there
    // finds no file.
    const Files files = {{"adder.tav", kAdderTav},           {"docs/a.html", "a"},
                         {"docs/sub/index.html", "i"},       {"docs/empty/.keep", ""},
                         {"docs/deep/index.html/.keep", ""}, {"index.html", "root"}};
    LoadService("Calc", Service("Calc", "ServiceAliases=Sums\nDefaultDocument=index.html"), files);
    // A C_REST service with the test library of the engine bridge's tests.
    std::filesystem::create_directories(ServiceDir("Orders"));
    // copy_file does not create missing parents, so the directory is made first, and the library
    // is in place before LoadService loads the service that needs it.
    std::filesystem::copy_file(CREST_LIBRARY_DIR "/Orders.so", ServiceDir("Orders") + "/Orders.so");
    LoadService("Orders", hj::support::ReadFile(HJ_FIXTURES_DIR "/services/orders/WebService.ini"),
                {});
  }

  // Built with the fixture object, so it exists before SetUp runs. It is separate from the
  // fixture's server, which these tests do not start.
  std::unique_ptr<MaHost> host_ = MakeHostForTest();
};

TEST_F(RequestFacadeTest, DecisionTable) {
  using Mode = WebServiceRequestHandlerFacade::Mode;
  struct Row {
    const char* method;
    const char* target;
    bool accepted;
    Mode mode;
    const char* fileName;  // below the service directory; null: the host's own mapping stays
    const char* serviceName;
  };
  // The POST row shows a method mismatch: /add is routed for GET, so the same path becomes a
  // static document under the service directory. The docs/deep row keeps the host's mapping
  // because its index.html is a directory.
  const Row rows[] = {
      {"GET", "/Calc/add/1/2", true, Mode::kWebMethod, nullptr, "Calc"},
      {"GET", "/Sums/add/1/2", true, Mode::kWebMethod, nullptr, "Sums"},
      {"GET", "/calc/add/1/2", true, Mode::kWebMethod, nullptr, "calc"},
      {"POST", "/Calc/add/1/2", true, Mode::kStaticDocument, "Calc/add/1/2", "Calc"},
      {"GET", "/Calc/docs/a.html", true, Mode::kStaticDocument, "Calc/docs/a.html", "Calc"},
      {"GET", "/Calc/docs/sub", true, Mode::kStaticDocument, "Calc/docs/sub/index.html", "Calc"},
      {"GET", "/Calc/docs/empty", true, Mode::kStaticDocument, "Calc/docs/empty/index.html",
       "Calc"},
      {"GET", "/Calc/docs/deep", true, Mode::kStaticDocument, nullptr, "Calc"},
      {"GET", "/Calc", true, Mode::kStaticDocument, "Calc/index.html", "Calc"},
      {"GET", "/Calc/", true, Mode::kStaticDocument, "Calc/index.html", "Calc"},
      {"POST", "/Orders/place/1/2", true, Mode::kWebMethod, nullptr, "Orders"},
      {"GET", "/Nobody/add/1/2", false, Mode::kNone, nullptr, "<none>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.target);
    MaRequestForTest request(host_.get(), row.method, row.target);
    // Taken before setup, which may replace the file name; rows with a null fileName compare
    // against this value.
    const std::string hostMapping = request.request()->getFileName();
    WebServiceRequestHandlerFacade facade(nullptr);
    EXPECT_EQ(facade.setup(request.request()) != 0, row.accepted);
    EXPECT_EQ(facade.getMode(), row.mode);
    MprVar* global = &request.request()->getVariables()[MA_VAR_GLOBAL];
    MprVar* name = mprGetProperty(global, "SERVICE_NAME", nullptr);
    EXPECT_EQ(name != nullptr ? std::string(name->string) : "<none>", row.serviceName);
    if (name != nullptr) {
      // Sums and calc are other names for the service in directory Calc, so SERVICE_PATH must be
      // that directory and not one built from the URL. Orders is the one accepted service with a
      // directory of its own.
      const bool orders = std::string(row.target).rfind("/Orders", 0) == 0;
      EXPECT_EQ(std::string(mprGetProperty(global, "SERVICE_PATH", nullptr)->string),
                ServiceDir(orders ? "Orders" : "Calc"));
    }
    // ServiceDir("") ends in a slash, so "Calc/index.html" can be appended directly.
    const std::string expectedFile =
        row.fileName != nullptr ? ServiceDir("") + row.fileName : hostMapping;
    EXPECT_EQ(request.request()->getFileName(), expectedFile);
  }
}

TEST_F(RequestFacadeTest, RequestWithoutAKnownMethodIsNeitherClaimedNorSetUp) {
  MaRequestForTest request(host_.get(), "PATCH", "/Calc/add/1/2");
  RootHandler root(nullptr);
  root.setHost(host_.get());
  char uri[] = "/Calc/add/1/2";
  // The length excludes the terminating NUL that sizeof counts. The same URI is matched again
  // below with GET, so the method alone explains the different result.
  EXPECT_EQ(root.matchRequest(request.request(), uri, sizeof(uri) - 1), 0);
  WebServiceRequestHandlerFacade facade(nullptr);
  EXPECT_EQ(facade.setup(request.request()), 0);
  MaRequestForTest get(host_.get(), "GET", "/Calc/add/1/2");
  EXPECT_EQ(root.matchRequest(get.request(), uri, sizeof(uri) - 1), 1);
}

TEST_F(RequestFacadeTest, HandlerServiceRegistersEachHostForTheLifeOfItsHandler) {
  std::vector<std::string> ports;
  // The callback refers to a local of this test; TearDown drops it by assigning a fresh
  // FrontendRuntime.
  GetFrontendRuntime().serverPort = [&](const char* port) { ports.emplace_back(port); };
  MaHostOptionsForTest options;
  options.name = "127.0.0.1:8123";
  std::unique_ptr<MaHost> host = MakeHostForTest(options);
  WebServiceManagerHandlerService service;
  char extensions[] = "";
  std::unique_ptr<MaHandler> handler(service.newHandler(nullptr, host.get(), extensions));
  ASSERT_NE(handler, nullptr);
  EXPECT_STREQ(handler->getName(), "DuDare");
  EXPECT_EQ(ports, std::vector<std::string>({"8123"}));
  EXPECT_EQ(Manager().FindVirtualHostByName("127.0.0.1:8123"), host.get());
  // Destroying the handler must remove the registration while the host itself is still alive,
  // otherwise the manager would keep a pointer to a host that may go next.
  handler.reset();
  EXPECT_EQ(Manager().FindVirtualHostByName("127.0.0.1:8123"), nullptr);
}

TEST_F(RequestFacadeTest, FacadeWithoutAHandlerAnswers500) {
  MaRequestForTest request(host_.get(), "GET", "/Nobody/x");
  WebServiceRequestHandlerFacade facade(nullptr);
  EXPECT_EQ(facade.run(request.request()), 1);
  // Twelve characters cover "HTTP/1.1 500", so the reason text is left open.
  EXPECT_EQ(request.sent().compare(0, 12, "HTTP/1.1 500"), 0);
}

// The share rounds down and is then held between 1 and the number of workers: 3 at 50% is 1.5 and
// gives 1, 32 at 1% is 0.32 and is raised to 1, and 32 at 250% is cut to 32.
TEST(WorkerShareTest, PercentOfTheHostsWorkersAtLeastOne) {
  const struct {
    int32_t workers;
    int32_t percent;
    int32_t share;
  } rows[] = {{32, 75, 24}, {32, 100, 32}, {32, 250, 32}, {32, 1, 1},
              {1, 75, 1},   {3, 50, 1},    {64, 50, 32}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.workers) + " at " + std::to_string(row.percent) + "%");
    EXPECT_EQ(WorkerShare(row.workers, row.percent), row.share);
  }
}

}  // namespace
}  // namespace tarvel::testing
