// The connection's messages fed to it directly, without the networking core.
#include "publishing/file_receiver_connection.h"

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_codes.h"
#include "publishing/service_world.h"
#include "publishing/transfer_client.h"
#include "support/files.h"

namespace {

using belmix::file_transfer::FileReceiverConnection;
using belmix::file_transfer::FileTransferSettings;
using publishing::testing::Begin;
using publishing::testing::Block;
using publishing::testing::Bytes;
using publishing::testing::End;
using publishing::testing::Message;
using publishing::testing::ServiceWorld;

constexpr std::int32_t kUnknown = -67503;
constexpr std::int32_t kWrongState = -67505;
// One code for several causes: a refused name, a package over the size limit, a short write and a
// failed move.
constexpr std::int32_t kRefused = -67507;
// For a payload too short to hold its four-byte length, or shorter than that length says.
constexpr std::int32_t kShort = hj::brx::kStatusDeserialization;
constexpr std::int32_t kBadUtf8 = hj::brx::kStatusInvalidSequence;

// Record is a free function with no fixture to write to, so the paths go to a global, which SetUp
// and each row of BadInput clear.
std::vector<std::wstring> g_received;
void Record(const hj::brx::WString& path) { g_received.emplace_back(path.c_str()); }

// A socket that counts what the connection does with it.
class CountingSocket final : public hj::sarnXT::ISocket {
 public:
  std::uint32_t AddRef() override { return ++references; }
  // Only counts and never deletes at zero, because the socket is a member of the fixture and not a
  // heap object.
  std::uint32_t Release() override { return --references; }
  void Send(std::uint8_t, const hj::sarnXT::ByteBlock&, hj::sarnXT::CoreStatus&) override {}
  std::uint32_t Id() override { return 1; }
  bool IsPeerLocal() override { return true; }
  void WaitIdle() override {}
  bool IsDead() override { return false; }
  std::int32_t LastErrorForTest() override { return 0; }
  void Reserved9() override {}
  void Close(hj::sarnXT::CoreStatus&) override { ++closes; }

  // Starts at one for the fixture's own hold, so a connection that keeps the socket brings it to
  // two.
  std::uint32_t references = 1;
  int closes = 0;
};

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    Open(FileTransferSettings());
  }
  // Replaces the connection with an idle one on the same socket and folder. SetUp has already
  // opened one with default settings; tests that need other limits or a fresh state call this
  // again.
  void Open(const FileTransferSettings& settings) {
    connection_ = hj::brx::RefPtr<FileReceiverConnection>::Share(new FileReceiverConnection(
        &socket_, hj::brx::WString(world_.InstallFolder().c_str()), settings));
    connection_->setFileReceivedCallback(&Record);
  }
  // Uses a new status chain for each message, so an error from one does not carry over into the
  // next. Tests can therefore go on feeding after a failure and see which state the connection is
  // left in.
  std::int32_t Feed(const Message& message) {
    hj::brx::StatusChain status;
    connection_->Receive(
        message.type, {message.payload.data(), static_cast<std::uint32_t>(message.payload.size())},
        status);
    return status.code;
  }
  // Lists temporary and finished files alike, so a count of one means a different thing before End
  // than after it.
  std::vector<std::string> Files() const { return world_.InstallFolderEntries(); }
  static std::uintmax_t SizeOf(const std::wstring& path) {
    return std::filesystem::file_size(path);
  }

  ServiceWorld world_;
  CountingSocket socket_;
  // Declared last and so destroyed first, while the socket it releases and the folder it cleans up
  // still exist.
  hj::brx::RefPtr<FileReceiverConnection> connection_;
};

TEST_F(ConnectionTest, APackageInThreeBlocksArrivesUnderAGuidName) {
  for (const Message& message : {Begin("Shop.krws"), Block(4096, 1), Block(4096, 2), Block(100, 3)})
    ASSERT_EQ(Feed(message), 0);
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_NE(Files()[0].find("Shop.krws-{"), std::string::npos) << "the temporary name";
  ASSERT_EQ(Feed(End()), 0);
  ASSERT_EQ(g_received.size(), 1u);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 1u) << "the temporary file is gone";
  // "Shop-" is 5 characters, the GUID without braces 36 and ".krws" 5, so the whole name has 46.
  EXPECT_EQ(files[0].size(), std::string("Shop-").size() + 36 + 5);
  EXPECT_EQ(files[0].rfind("Shop-", 0), 0u);
  EXPECT_EQ(g_received[0], std::filesystem::path(world_.InstallFolder() + files[0]).wstring());
  // 4096 + 4096 + 100 = 8292, the sum of the three blocks.
  EXPECT_EQ(SizeOf(g_received[0]), 8292u);
  const std::string received = hj::support::ReadFile(std::filesystem::path(g_received[0]).string());
  Bytes content(received.begin(), received.end());
  // The size alone would not show two 4096-byte blocks written in the wrong order, so the bytes
  // are rebuilt from the same Block calls and compared.
  Bytes expected = Block(4096, 1).payload;
  for (const Message& part : {Block(4096, 2), Block(100, 3)})
    expected.insert(expected.end(), part.payload.begin(), part.payload.end());
  EXPECT_EQ(content, expected);
}

// End must bring the connection back to idle, or the second Begin would be refused. The sizes 10
// and 3 show that the second file starts empty.
TEST_F(ConnectionTest, TransfersFollowOneAnotherOnOneConnection) {
  for (const Message& message :
       {Begin("A.krws"), Block(10), End(), Begin("B.krws"), Block(3), End()})
    ASSERT_EQ(Feed(message), 0);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(SizeOf(g_received[0]), 10u);
  EXPECT_EQ(SizeOf(g_received[1]), 3u);
}

// Each row is one connection's messages, the status each one gets, and how
// many files the install folder holds afterwards.
TEST_F(ConnectionTest, BadInput) {
  struct Row {
    const char* what;
    std::vector<Message> messages;
    // One code for each message, since feeding goes on after a refusal.
    std::vector<std::int32_t> codes;
    std::size_t packages;  // files received through the callback
    std::size_t files;     // entries left in the install folder
  };
  // The explicit length of 8 keeps the NUL and what follows it; without it the string would be
  // just "a".
  const std::string nul("a\0b.krws", 8);
  // Type 26 is Begin, whose payload is a little-endian byte count followed by the name: {9, 0, 0,
  // 0, 'a', '.'} promises nine bytes and brings two. In the four-byte UTF-8 row the count of 8 is
  // right, so only the encoding can fail it. In the "second begin" row the refused Begin leaves
  // the transfer of A.krws running, which is why the Block and End after it return 0 and one
  // package arrives.
  const Row rows[] = {
      {"block before begin", {Block(5)}, {kWrongState}, 0, 0},
      {"end before begin", {End()}, {kWrongState}, 0, 0},
      {"unknown type", {{7, {}}}, {kUnknown}, 0, 0},
      {"begin of three bytes", {{26, {1, 0, 0}}}, {kShort}, 0, 0},
      {"count beyond the payload", {{26, {9, 0, 0, 0, 'a', '.'}}}, {kShort}, 0, 0},
      {"four-byte UTF-8",
       {{26, {8, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80, '.', 'k', 'r', 'w'}}},
       {kBadUtf8},
       0,
       0},
      {"parent path", {Begin("..\\x.krws")}, {kRefused}, 0, 0},
      {"drive", {Begin("C:\\x.krws")}, {kRefused}, 0, 0},
      {"slash", {Begin("a/b.krws")}, {kRefused}, 0, 0},
      {"two dots", {Begin("..")}, {kRefused}, 0, 0},
      {"one dot", {Begin(".")}, {kRefused}, 0, 0},
      {"empty", {Begin("")}, {kRefused}, 0, 0},
      {"NUL", {Begin(nul)}, {kRefused}, 0, 0},
      {"control character", {Begin("a\tb.krws")}, {kRefused}, 0, 0},
      {"DEL", {Begin("a\x7f.krws")}, {kRefused}, 0, 0},
      {"not a package", {Begin("notes.txt")}, {kRefused}, 0, 0},
      {"suffix in other case", {Begin("Shop.KRWS"), Block(3), End()}, {0, 0, 0}, 1, 1},
      {"suffix alone", {Begin(".krws")}, {kRefused}, 0, 0},
      {"second begin",
       {Begin("A.krws"), Begin("B.krws"), Block(4), End()},
       {0, kWrongState, 0, 0},
       1,
       1},
      {"zero-length block", {Begin("Z.krws"), Block(0), Block(3), End()}, {0, 0, 0, 0}, 1, 1},
      {"end twice", {Begin("E.krws"), End(), End()}, {0, 0, kWrongState}, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Packages from earlier rows would otherwise be counted in this row's files.
    std::filesystem::remove_all(world_.InstallFolder());
    g_received.clear();
    Open(FileTransferSettings());
    std::vector<std::int32_t> codes;
    for (const Message& message : row.messages) codes.push_back(Feed(message));
    EXPECT_EQ(codes, row.codes);
    EXPECT_EQ(g_received.size(), row.packages);
    EXPECT_EQ(Files().size(), row.files);
  }
}

// As a package dropped into the install folder is taken in any case.
TEST_F(ConnectionTest, ASuffixInAnotherCaseArrivesAsAPackageNamedInLowerCase) {
  for (const Message& message : {Begin("Shop.KRWS"), Block(7), End()}) ASSERT_EQ(Feed(message), 0);
  ASSERT_EQ(g_received.size(), 1u);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("Shop-", 0), 0u) << files[0];
  EXPECT_EQ(files[0].substr(files[0].size() - 5), ".krws");
  EXPECT_EQ(SizeOf(g_received[0]), 7u);
}

// An empty block is neither an error nor an end marker; End then delivers a package of zero bytes.
TEST_F(ConnectionTest, AZeroLengthBlockCountsAsABlockOfNoBytes) {
  for (const Message& message : {Begin("Z.krws"), Block(0), End()}) ASSERT_EQ(Feed(message), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(SizeOf(g_received[0]), 0u);
}

// The limit is inclusive: 10 bytes of 10 are accepted, and the eleventh ends the transfer and
// removes what was already written.
TEST_F(ConnectionTest, ATransferPastTheSizeLimitEndsAndLeavesNothing) {
  FileTransferSettings settings;
  settings.maximumPackageBytes = 10;
  Open(settings);
  EXPECT_EQ(Feed(Begin("Big.krws")), 0);
  EXPECT_EQ(Feed(Block(10)), 0);
  EXPECT_EQ(Feed(Block(1)), kRefused);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Feed(End()), kWrongState) << "back to idle";
  EXPECT_TRUE(g_received.empty());
}

TEST_F(ConnectionTest, AShortWriteEndsTheTransferAndDeletesTheTemporaryFile) {
  ASSERT_EQ(Feed(Begin("Short.krws")), 0);
  // The file-size limit makes the write stop part-way.
  struct sigaction ignore {};
  struct sigaction previous {};
  // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored the write reports the failure to its caller instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. Of the 300 bytes
  // in the block, 100 fit.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::int32_t code = Feed(Block(300));
  // The limit holds for the whole process, so it is lifted before the checks below, and before the
  // signal's old action returns.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(code, kRefused);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Feed(Block(1)), kWrongState) << "back to idle";
}

TEST_F(ConnectionTest, AFailedMoveDeletesTheTemporaryFileAndCallsNoOne) {
  // The name already carries a GUID and the receiver keeps it as it is, so the test knows the
  // target of the move in advance. A directory of that name with something in it cannot be
  // replaced by a file, which makes the move fail.
  const std::string name = "Shop-12345678-1234-1234-1234-123456789ABC.krws";
  world_.Scratch().MakeDirectory("pub/Web Services Orlo 64-bit/UserServices/install/" + name +
                                 "/occupied");
  EXPECT_EQ(Feed(Begin(name)), 0);
  EXPECT_EQ(Feed(Block(5)), 0);
  EXPECT_EQ(Feed(End()), kRefused);
  EXPECT_TRUE(g_received.empty());
  // What remains is the directory placed there by the test; the temporary file would be a second
  // entry.
  EXPECT_EQ(Files(), std::vector<std::string>{name});
  EXPECT_EQ(Feed(Block(1)), kWrongState) << "back to idle";
}

TEST_F(ConnectionTest, AConnectionThatEndsMidTransferDeletesItsTemporaryFile) {
  ASSERT_EQ(Feed(Begin("Cut.krws")), 0);
  ASSERT_EQ(Feed(Block(5)), 0);
  ASSERT_EQ(Files().size(), 1u);
  // Drops the last reference, so the cleanup checked here is that of the connection's destruction,
  // with no End and no kDead before it.
  connection_.Reset();
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(g_received.empty());
}

TEST_F(ConnectionTest, DeadTwiceDropsTheSocketOnce) {
  // One for the fixture and one held by the connection.
  EXPECT_EQ(socket_.references, 2u);
  for (int i = 0; i < 2; ++i) {
    hj::sarnXT::CoreStatus status;
    // Goes in as an error so that the check for 0 proves the call sets the code itself.
    status.code = -1;
    connection_->status(hj::sarnXT::kDead, 0, status);
    EXPECT_EQ(status.code, 0);
  }
  // A second release would take the count to 0, below the fixture's own hold.
  EXPECT_EQ(socket_.closes, 1);
  EXPECT_EQ(socket_.references, 1u);
}

// The suffix has to come last, in any case, and letters outside ASCII are allowed in the name.
TEST(PackageName, OnlyPlainPackageNamesAreAccepted) {
  EXPECT_TRUE(belmix::file_transfer::IsAcceptablePackageName(hj::brx::WString(L"Calc.krws")));
  EXPECT_TRUE(
      belmix::file_transfer::IsAcceptablePackageName(hj::brx::WString(L"Préférences.krws")));
  EXPECT_TRUE(belmix::file_transfer::IsAcceptablePackageName(hj::brx::WString(L"Shop.KrWs")));
  EXPECT_FALSE(belmix::file_transfer::IsAcceptablePackageName(hj::brx::WString(L"a.krws.txt")));
}

}  // namespace
