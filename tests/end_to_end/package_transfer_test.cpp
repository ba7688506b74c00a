// The module loaded into the test's own web server (the host library, not the
// program): a package sent through the networking core's client side lands in
// the install folder, the administration thread installs it, and it answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host_process.h"
#include "publishing/service_world.h"
#include "publishing/transfer_client.h"
#include "support/files.h"
#include "support/in_process_server.h"

namespace end_to_end {
namespace {

using publishing::testing::Bytes;
using publishing::testing::Message;

std::vector<Message> PackageMessages(const std::string& name, const std::string& file) {
  const std::string content = hj::support::ReadFile(file);
  const Bytes bytes(content.begin(), content.end());
  std::vector<Message> messages{publishing::testing::Begin(name)};
  constexpr size_t kBlock = 16384;
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    messages.push_back(
        {publishing::testing::Block(0).type, Bytes(bytes.begin() + at, bytes.begin() + at + n)});
  }
  messages.push_back(publishing::testing::End());
  return messages;
}

TEST(PackageTransferTest, PackageSentThroughTheNetworkingCoreInstallsAndAnswers) {
  HostProcess world;  // the demo root and the discovery service's mutex; never started
  for (const auto& package :
       std::filesystem::directory_iterator(world.ServicesTree("UserServices/install"))) {
    std::filesystem::remove(package.path());
  }
  // Without housekeeping only the transfer's callback can queue the installation.
  std::ofstream(world.ServicesTree("webservices.ini"))
      << "[WebServices]\nEnableSysAdminHousekeeping=false\n";
  setenv("HJ_REGISTRY_FILE", world.Root("registry.ini").c_str(), 1);
  const std::string text = "Listen 127.0.0.1:0\nDocumentRoot " + world.Root("www") +
                           "\nLoadModulePath " + BUILD_DIR +
                           "/module\nLoadModule DuDare libDuDare\nAddHandler DuDare\nLogLevel 0\n";
  std::string error;
  std::unique_ptr<hj::support::InProcessServer> server =
      hj::support::InProcessServer::Start(text, world.Root(), error);
  ASSERT_TRUE(server) << error;

  HttpTestClient before(server->Port());
  EXPECT_EQ(before.request("GET", "/Greeter/hello?name=net").value_or(HttpReply{}).status, 404);
  {
    publishing::testing::TransferClient client(publishing::testing::ServiceWorld::CoreFile());
    hj::sarnXT::ISocket* socket = client.Connect();
    ASSERT_NE(socket, nullptr);
    publishing::testing::TransferClient::Send(
        *socket,
        PackageMessages("Greeter.krws", std::string(EXAMPLE_PACKAGES_DIR) + "/Greeter.krws"));
    hj::sarnXT::CoreStatus closed;
    socket->Close(closed);
    socket->Release();
  }
  // The administration thread installs it.
  HttpReply reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reply.status != 200 && std::chrono::steady_clock::now() < deadline) {
    HttpTestClient client(server->Port());
    reply = client.request("GET", "/Greeter/hello?name=net").value_or(HttpReply{});
    if (reply.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "Hello, net, from compiled code.\n");
  EXPECT_TRUE(server->Stop());
}

}  // namespace
}  // namespace end_to_end
