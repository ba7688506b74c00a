// The in-process server of the integration tests.
#include "server_fixture.h"

#include <dlfcn.h>

#include "config_parser.h"

// Runs a web server inside the test process and gives tests access to it and to the handler
// module's records. SetUp opens the module and clears its records, StartServer parses the common
// lines plus the test's own and starts the server, and TearDown ends the server before letting go
// of the module. Both the fixture and the configuration name the module by the same path.
const char* TestModulePath() { return WEBSERVER_TEST_MODULE; }

std::string BaseConfig(const std::string& documentRoot) {
  // Port 0 lets the system pick a free port; tests learn it through port().
  return "Listen 127.0.0.1:0\n"
         "DocumentRoot " +
         documentRoot +
         "\n"
         "LoadModule TestHandler " +
         std::string(TestModulePath()) +
         "\n"
         "LoadModule esp libespModule\n"
         "AddHandler testHandler\n"
         "AddHandler espHandler .esp\n"
         "ThreadLimit 8\n"
         "HeaderTimeout 300ms\n"
         "Timeout 2\n"
         "KeepAliveTimeout 2\n"
         "LogLevel 0\n";
}

void ServerFixture::SetUp() {
  scratch_.MakeDirectory("www");
  module_ = dlopen(TestModulePath(), RTLD_NOW);
  ASSERT_NE(module_, nullptr) << dlerror();
  // The records are static data of the library, so they could carry over from an earlier test if
  // it stayed loaded.
  reinterpret_cast<void (*)()>(dlsym(module_, "TestResetForTest"))();
}

void ServerFixture::TearDown() {
  if (server_) {
    // A test may have stopped the server itself, so a second stop must also report success.
    EXPECT_TRUE(server_->stop());
  }
  // The server goes before dlclose, since it may still hold objects whose code is in the module.
  server_.reset();
  if (module_ != nullptr) dlclose(module_);
}

void ServerFixture::StartServer(const std::string& extraLines) {
  webserver::ServerConfig config;
  webserver::ConfigError parseError;
  ASSERT_TRUE(webserver::ParseConfig(BaseConfig(scratch_.Path("www")) + extraLines, scratch_.Path(),
                                     config, parseError))
      << parseError.line << ": " << parseError.message;
  webserver::ServerOptions options;
  // Sweeping every 50 ms lets a session with a one-second timeout expire well within the tests'
  // five-second wait.
  options.sessionSweepIntervalForTest = std::chrono::milliseconds(50);
  std::string error;
  server_ = webserver::Server::Start(config, options, error);
  ASSERT_TRUE(server_) << error;
}

HttpReply ServerFixture::Get(const std::string& target, const std::string& headers) {
  HttpTestClient client(port());
  const std::optional<HttpReply> reply = client.request("GET", target, headers);
  EXPECT_TRUE(reply) << target;
  // The empty reply lets the caller's comparisons fail normally instead of reading a missing
  // value.
  return reply.value_or(HttpReply{});
}

std::string ServerFixture::WriteFile(const std::string& relativePath, const std::string& content) {
  scratch_.WriteFile(relativePath, content);
  return scratch_.Path(relativePath);
}

std::string ServerFixture::ModuleEvents() {
  return reinterpret_cast<const char* (*)()>(dlsym(module_, "TestModuleEventsForTest"))();
}

int ServerFixture::SessionExpiries() {
  return reinterpret_cast<int (*)()>(dlsym(module_, "TestSessionExpiriesForTest"))();
}

bool ServerFixture::WaitHandlersStarted(int count) {
  return reinterpret_cast<int (*)(int, int)>(dlsym(module_, "TestWaitStartedForTest"))(count,
                                                                                       10000) == 1;
}
