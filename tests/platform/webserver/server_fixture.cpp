// The in-process server of the integration tests.
#include "server_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "config_parser.h"

const char* TestModulePath() { return WEBSERVER_TEST_MODULE; }

std::string BaseConfig(const std::string& documentRoot) {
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
  std::string pattern = ::testing::TempDir() + "webserver_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  std::filesystem::create_directories(dir_ + "/www");
  module_ = dlopen(TestModulePath(), RTLD_NOW);
  ASSERT_NE(module_, nullptr) << dlerror();
  reinterpret_cast<void (*)()>(dlsym(module_, "TestResetForTest"))();
}

void ServerFixture::TearDown() {
  if (server_) {
    EXPECT_TRUE(server_->stop());
  }
  server_.reset();
  if (module_ != nullptr) dlclose(module_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void ServerFixture::StartServer(const std::string& extraLines) {
  webserver::ServerConfig config;
  webserver::ConfigError parseError;
  ASSERT_TRUE(webserver::ParseConfig(BaseConfig(dir_ + "/www") + extraLines, dir_, config, parseError))
      << parseError.line << ": " << parseError.message;
  webserver::ServerOptions options;
  options.sessionSweepIntervalForTest = std::chrono::milliseconds(50);
  std::string error;
  server_ = webserver::Server::Start(config, options, error);
  ASSERT_TRUE(server_) << error;
}

HttpReply ServerFixture::Get(const std::string& target, const std::string& headers) {
  HttpTestClient client(port());
  const std::optional<HttpReply> reply = client.request("GET", target, headers);
  EXPECT_TRUE(reply) << target;
  return reply.value_or(HttpReply{});
}

std::string ServerFixture::WriteFile(const std::string& relativePath, const std::string& content) {
  const std::string path = dir_ + "/" + relativePath;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string ServerFixture::ModuleEvents() {
  return reinterpret_cast<const char* (*)()>(dlsym(module_, "TestModuleEventsForTest"))();
}

int ServerFixture::SessionExpiries() {
  return reinterpret_cast<int (*)()>(dlsym(module_, "TestSessionExpiriesForTest"))();
}
