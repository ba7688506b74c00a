// The file-transfer server as the runtime builds it, with packages sent
// through the networking core's client side.
#include "publishing/file_transfer_server.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hj/brx/release_assert.h"
#include "hj/brx/status_codes.h"
#include "networking/rivave.h"
#include "publishing/service_world.h"
#include "service_model/common/belmix_module.h"
#include "publishing/transfer_client.h"
#include "support/files.h"

namespace {

using belmix::file_transfer::FileTransferServer;
using publishing::testing::Begin;
using publishing::testing::Block;
using publishing::testing::End;
using publishing::testing::ServiceWorld;
using publishing::testing::TransferClient;

// Connections can finish on different threads at once, so the callback may run concurrently with
// itself and with the test's reads.
std::mutex g_lock;
std::vector<std::wstring> g_received;
void Record(const hj::brx::WString& path) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_received.emplace_back(path.c_str());
}
// Returns a copy made under the lock, so tests can look through it without holding the lock.
std::vector<std::wstring> Received() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_received;
}

// Gives the reference from Connect back through Release instead of deleting the object. unique_ptr
// skips the deleter for null, so a refused Connect needs no special case.
struct SocketReleaser {
  void operator()(hj::sarnXT::ISocket* socket) const { socket->Release(); }
};
using Socket = std::unique_ptr<hj::sarnXT::ISocket, SocketReleaser>;

class FileTransferServerTest : public ::testing::Test {
 protected:
  FileTransferServerTest() {
    // Without this the starter waits for a companion service and the start fails, as
    // NoCompanionServiceFailsTheStartAndEndsTheSockets shows.
    world_.HoldServiceMutex();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_received.clear();
    }
  }
  void StartServer() {
    server_ = std::make_unique<FileTransferServer>(status_, &Record);
    ASSERT_EQ(status_.code, 0);
    client_ = std::make_unique<TransferClient>(ServiceWorld::CoreFile());
  }
  Socket Connect(bool remote = false) { return Socket(client_->Connect(remote)); }

  // Members are destroyed in reverse order: the client, then the server, then the status it was
  // given, and the world with its folders last.
  ServiceWorld world_;
  hj::brx::StatusChain status_;
  std::unique_ptr<FileTransferServer> server_;
  std::unique_ptr<TransferClient> client_;
};

TEST_F(FileTransferServerTest, APackageSentThroughTheCoreReachesTheCallback) {
  StartServer();
  Socket socket = Connect();
  ASSERT_TRUE(socket);
  TransferClient::Send(*socket, {Begin("Shop.krws"), Block(4096), Block(4096), Block(100), End()});
  EXPECT_FALSE(socket->IsDead());
  // Nothing waits between Send and the checks, so they rely on Send returning after the server has
  // handled the messages.
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(Received()[0]), 8292u);
  EXPECT_EQ(world_.InstallFolderEntries().size(), 1u);
}

TEST_F(FileTransferServerTest, AnErrorKillsTheConnection) {
  StartServer();
  Socket socket = Connect();
  // The Begin is sent behind the bad message on purpose: if it were still delivered, its temporary
  // file would show up in the install folder.
  TransferClient::Send(*socket, {{7, {}}, Begin("Late.krws")});
  EXPECT_TRUE(socket->IsDead());
  EXPECT_EQ(socket->LastErrorForTest(), -67503);
  EXPECT_TRUE(world_.InstallFolderEntries().empty()) << "nothing after the error is delivered";
}

TEST_F(FileTransferServerTest, ARemotePeerIsRefused) {
  StartServer();
  Socket socket = Connect(true);
  // A remote peer still gets a socket; the refusal shows as a dead connection once messages have
  // been sent.
  ASSERT_TRUE(socket);
  TransferClient::Send(*socket, {Begin("Remote.krws"), Block(10), End()});
  EXPECT_TRUE(socket->IsDead());
  EXPECT_TRUE(world_.InstallFolderEntries().empty());
  EXPECT_TRUE(Received().empty());
}

TEST_F(FileTransferServerTest, AClosedConnectionLeavesNoTemporaryFile) {
  StartServer();
  Socket socket = Connect();
  TransferClient::Send(*socket, {Begin("Cut.krws"), Block(10)});
  ASSERT_EQ(world_.InstallFolderEntries().size(), 1u);
  hj::sarnXT::CoreStatus status;
  socket->Close(status);
  socket->WaitIdle();
  EXPECT_TRUE(socket->IsDead());
  // The connection object goes with the core's last reference, at shutdown.
  server_.reset();
  EXPECT_TRUE(world_.InstallFolderEntries().empty());
  EXPECT_TRUE(Received().empty());
}

TEST_F(FileTransferServerTest, TwoConnectionsSendingOneNameGetTwoPackages) {
  StartServer();
  Socket first = Connect();
  Socket second = Connect();
  TransferClient::Send(*first, {Begin("Same.krws"), Block(10, 1)});
  TransferClient::Send(*second, {Begin("Same.krws"), Block(20, 2)});
  EXPECT_EQ(world_.InstallFolderEntries().size(), 2u) << "two temporary files side by side";
  // Both End messages go out from their own threads, so the two moves and the two callbacks can
  // overlap while both packages carry the same original name.
  std::thread one([&] { TransferClient::Send(*first, {End()}); });
  std::thread two([&] { TransferClient::Send(*second, {End()}); });
  one.join();
  two.join();
  const auto received = Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_NE(received[0], received[1]);
  // Either package may arrive first, so the sizes are checked as a sum: 10 + 20 = 30.
  EXPECT_EQ(std::filesystem::file_size(received[0]) + std::filesystem::file_size(received[1]), 30u);
}

TEST_F(FileTransferServerTest, ShutdownEndsOpenConnectionsAndLeavesNoTemporaryFile) {
  StartServer();
  Socket socket = Connect();
  TransferClient::Send(*socket, {Begin("Open.krws"), Block(10)});
  EXPECT_EQ(client_->CoreReferences(), 2u) << "the server's and the client's";
  server_.reset();
  // The client keeps the core loaded, so the calls on the socket and the Connect below still have
  // code to run after the server is gone.
  EXPECT_EQ(client_->CoreReferences(), 1u);
  EXPECT_TRUE(socket->IsDead());
  EXPECT_TRUE(world_.InstallFolderEntries().empty());
  EXPECT_EQ(RivaveStartedCount(), 0);
  EXPECT_EQ(client_->Connect(), nullptr) << "the service is no longer registered";
}

TEST_F(FileTransferServerTest, ACallbackSetLaterServesLaterConnections) {
  server_ = std::make_unique<FileTransferServer>(status_);
  ASSERT_EQ(status_.code, 0);
  client_ = std::make_unique<TransferClient>(ServiceWorld::CoreFile());
  // Set before Connect, as the callback is expected to serve connections opened from here on.
  server_->SetFileReceivedCallback(&Record);
  Socket socket = Connect();
  TransferClient::Send(*socket, {Begin("Later.krws"), Block(1), End()});
  EXPECT_EQ(Received().size(), 1u);
}

// Each row installs another build of the core (or none) where the registry
// points; none of them is anywhere on the library path. A core found but of
// no use is followed by the search by bare name, which then finds nothing.
TEST(FileTransferServerStart, ACoreThatCannotServeFailsTheStart) {
  struct Row {
    const char* variant;
    std::int32_t code;
  };
  // The first four rows end in the search by bare name and so share one code. "refuse" is a usable
  // core that turns the start down, and its own code comes through.
  const Row rows[] = {
      {"not-installed", hj::brx::kStatusMissingExport},
      {"no_export", hj::brx::kStatusMissingExport},
      {"wrong_interface", hj::brx::kStatusMissingExport},
      {"null_result", hj::brx::kStatusMissingExport},
      {"refuse", hj::sarnXT::kCoreRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.variant);
    ServiceWorld world(row.variant);
    // Held so that a failure comes from the core and not from the absent companion service.
    world.HoldServiceMutex();
    hj::brx::StatusChain status;
    { FileTransferServer server(status, &Record); }
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(RivaveStartedCount(), 0) << "the sockets are ended with the server";
  }
}

TEST(FileTransferServerStart, ACoreOfAnotherInterfaceIsReportedAsAReleaseAssert) {
  ServiceWorld world("wrong_interface");
  // The setting has to be in the registry before the server starts, or the failed cast would not
  // be sure to reach the error log read below.
  world.AddRegistry(
      "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Common\\BRX Shared]\n"
      "ShowReleaseAsserts=dword:2\n");
  world.HoldServiceMutex();
  hj::brx::ResetReleaseAssertLogForTest();
  hj::brx::StatusChain status;
  { FileTransferServer server(status, &Record); }
  hj::brx::ResetReleaseAssertLogForTest();
  EXPECT_TRUE(status.IsError());
  const std::string text = hj::support::ReadFile(
      world.Scratch().Path("pub/BRX/Error Logs/publishing_file_transfer_test.html"));
  EXPECT_NE(text.find("should be castable to the desired interface"), std::string::npos);
}

// Megabytes become bytes by a shift of 20: 2048 gives 2147483648, which no longer fits a signed
// 32-bit integer, and 3 gives 3145728.
TEST(FileTransferSettings, TheSizeLimitComesFromTheOptionsFile) {
  ServiceWorld world;
  EXPECT_EQ(belmix::file_transfer::ConfiguredFileTransferSettings().maximumPackageBytes,
            std::uint64_t{2048} << 20)
      << "the default while the options are not loaded";
  world.Scratch().MakeDirectory("pub/Web Services Orlo 64-bit");
  // Written before InitBelmix, which loads the options.
  world.Scratch().WriteFile("pub/Web Services Orlo 64-bit/webservices.ini",
                            "[WebServices]\nMaximumPackageSizeInMegabytes = 3\n");
  hj::brx::StatusChain status;
  belmix::InitBelmix(status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(belmix::file_transfer::ConfiguredFileTransferSettings().maximumPackageBytes,
            std::uint64_t{3} << 20);
  // Pairs with InitBelmix, so the 3 MB limit does not stay loaded for later tests.
  belmix::ReleaseBelmix();
}

// Slow: the starter waits about 4.1 s for a companion service that never runs.
TEST(FileTransferServerStart, NoCompanionServiceFailsTheStartAndEndsTheSockets) {
  // Unlike the other tests that start a server, this one does not hold the service mutex.
  ServiceWorld world;
  hj::brx::StatusChain status;
  FileTransferServer server(status, &Record);
  EXPECT_EQ(status.code, hj::brx::kStatusServiceFailure);
  EXPECT_STREQ(status.DescriptionText(), L"Unable to start service");
  // The server object is still alive here, so the failed constructor itself must have ended the
  // sockets, not the destructor.
  EXPECT_EQ(RivaveStartedCount(), 0);
}

}  // namespace
