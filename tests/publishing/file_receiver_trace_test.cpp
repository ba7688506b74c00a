// The lines a connection of the package receiver writes, with every tag of
// the "belmix" logger on and the trace-engine stand-in installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/wide_paths.h"
#include "hj/brx/ref_ptr.h"
#include "support/trace_engine_probe.h"
#include "publishing/file_receiver_connection.h"
#include "publishing/transfer_client.h"
#include "service_model/common/belmix_logger.h"
#include "support/registry_fixture.h"

namespace {

using belmix::file_transfer::FileReceiverConnection;
using publishing::testing::Begin;
using publishing::testing::Block;
using publishing::testing::End;
using publishing::testing::Message;

class FileReceiverTraceTest : public ::testing::Test {
 protected:
  // The engine's folder, the tag file and the probe are set up before the logger is created, and
  // the logger before the connection, so the connection finds tracing ready from its first line
  // on.
  FileReceiverTraceTest() {
    registry_.Write(hj::support::RegistryFixture::Key("TraceEngine") +
                    "installDir = sz:" + hj::support::TraceEngineFolder() + "\n");
    scratch_.MakeDirectory("config");
    std::string tags;
    // Writes lines such as "Tag7 : 7 : yes" for the numbers 0 to 255, so that no expected line is
    // missing because its tag is off.
    for (int tag = 0; tag < 256; ++tag) {
      tags += "Tag" + std::to_string(tag) + " : " + std::to_string(tag) + " : yes\n";
    }
    scratch_.WriteFile("config/belmix.cfg", tags);
    probe_.Configure(scratch_.Path("config"), "", false);
    belmix::g_logger.Create("belmix");
    // The socket is null, as these tests look at trace lines only; even the path that kills the
    // connection has to run without one.
    connection_ = hj::brx::RefPtr<FileReceiverConnection>::Share(new FileReceiverConnection(
        nullptr, WidePath(scratch_, "install/"), belmix::file_transfer::FileTransferSettings()));
  }
  ~FileReceiverTraceTest() override {
    // The connection goes first, so that anything it traces while ending still finds the logger.
    connection_.Reset();
    belmix::g_logger.Destroy();
  }

  // Drops the status, since the outcome is read from the trace.
  void Feed(const Message& message) {
    hj::brx::StatusChain status;
    connection_->Receive(
        message.type, {message.payload.data(), static_cast<std::uint32_t>(message.payload.size())},
        status);
  }
  // The line that holds text, or "" when none does.
  std::string Line(const std::string& text) const {
    // The first match wins, so a text shared by several lines yields the earliest of them.
    for (const std::string& line : probe_.Lines())
      if (line.find(text) != std::string::npos) return line;
    return std::string();
  }
  std::string Number() const { return std::to_string(connection_->getConnectionNumber()); }

  hj::support::ScratchDirectory scratch_;
  // Built from scratch_, so it has to be declared after it.
  hj::support::RegistryFixture registry_{scratch_};
  hj::support::TraceEngineProbe probe_;
  hj::brx::RefPtr<FileReceiverConnection> connection_;
};

TEST_F(FileReceiverTraceTest, ATransferIsTracedWithItsCounts) {
  // Without a logger each lookup below would fail and hide the cause.
  ASSERT_NE(belmix::Logger(), nullptr);
  for (const Message& message : {Begin("Shop.krws"), Block(4096), Block(4096), Block(100), End()})
    Feed(message);
  const std::string cn = "cn=" + Number() + " | ";
  EXPECT_NE(Line(cn + "Received: BEGIN FILE TRANSFER"), "");
  // The text stops at the brace because the GUID behind it differs from run to run.
  EXPECT_NE(Line(cn + "Created temp file: '" + scratch_.Path("install/Shop.krws-{")), "");
  // recvd is the running total, 4096 + 4096 + 100 = 8292, while block size and saved belong to
  // this block alone.
  EXPECT_NE(Line(cn + "Received Block 3 (block size=100, recvd 8292, saved 100) of file"), "");
  EXPECT_NE(Line(cn + "Completed transferring 8292 bytes in 3 blocks to file '"), "");
}

TEST_F(FileReceiverTraceTest, AnUnknownMessageIsAnErrorThatKillsTheConnection) {
  Feed({7, {}});
  const std::string error =
      Line("cn=" + Number() + " | Received unknown message type '7'.  Ignoring.");
  EXPECT_NE(error.find("ERROR"), std::string::npos) << error;
  // This line starts with "cd=" where the others have "cn="; the match is literal, so the two
  // prefixes cannot be swapped.
  EXPECT_NE(Line("cd=" + Number() + " | message processing error.  Killing connection."), "");
}

TEST_F(FileReceiverTraceTest, StateErrorsNameTheMessage) {
  // The order sets up the states: Block and End arrive while idle, the first Begin opens a
  // transfer, and the second one meets it in progress.
  Feed(Block(1));
  Feed(End());
  Feed(Begin("A.krws"));
  Feed(Begin("B.krws"));
  const std::string cn = "cn=" + Number() + " | ";
  EXPECT_NE(Line(cn + "Received FILE_BLOCK message when transfer not in progress"), "");
  EXPECT_NE(Line(cn + "Received END FILE TRANSFER message when transfer not in progress"), "");
  EXPECT_NE(Line(cn + "Received BEGIN_FILE message while transfer already in progress"), "");
}

TEST_F(FileReceiverTraceTest, ARefusedNameIsNamedInTheErrorLine) {
  Feed(Begin("a/b.krws"));
  EXPECT_NE(Line("cn=" + Number() + " | Refused file name 'a/b.krws'"), "");
  // Three bytes cannot hold the four-byte length, so this fails before there is any name to quote.
  Feed({26, {1, 0, 0}});
  EXPECT_NE(Line("cn=" + Number() + " | Failed to deserialize message"), "");
}

}  // namespace
