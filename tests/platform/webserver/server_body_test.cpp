// Request bodies pulled by a handler: large ones, chunked ones, over curl and raw.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "child_process.h"
#include "support/http_test_client.h"
#include "server_fixture.h"
#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

namespace {

// The seed is fixed, so a given size produces the same bytes on each run and a failure can be
// repeated. Each 32-bit value is cut to its low byte, so a large body also contains NULs, CRs and
// LFs, which a reader treating the body as text would trip over.
std::string RandomBytes(size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Builds the text that /test/echo should answer, with the digest computed here from the bytes
// sent, so a lost, repeated or misplaced byte changes it. For "abc" it is "length=3
// md5=900150983cd24fb0d6963f7d28e17f72". The digest buffer is released only after its text has
// been copied, and the size must fit in an int.
std::string Expected(const std::string& body) {
  char* digest =
      maMD5binary(reinterpret_cast<const uchar*>(body.data()), static_cast<int>(body.size()));
  const std::string text = "length=" + std::to_string(body.size()) + " md5=" + digest;
  mprFree(digest);
  return text;
}

class ServerBodyTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The limit has to stay above the largest body sent by these tests, 10 MiB, or that body would
    // be refused instead of read.
    StartServer("LimitRequestBody 16M\n");
  }
  std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
  }
};

TEST_F(ServerBodyTest, TenMegabyteBodyIsPulledWhole) {
  const std::string body = RandomBytes(10 * 1024 * 1024);
  const std::string file = WriteFile("body.bin", body);
  // curl asks "Expect: 100-continue" for a body this size.
  const CommandResult result =
      RunCommand({"/usr/bin/curl", "-s", "--data-binary", "@" + file, Url("/test/echo")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Expected(body));
}

TEST_F(ServerBodyTest, ChunkedBodyFromCurlIsPulledWhole) {
  // The odd 17 bytes keep the size off a block boundary, so the body ends in a partial block.
  const std::string body = RandomBytes(3 * 1024 * 1024 + 17);
  const std::string file = WriteFile("chunked.bin", body);
  // Given this header, curl sends the file in chunks without a Content-Length, so the server
  // learns the size only at the last chunk.
  const CommandResult result =
      RunCommand({"/usr/bin/curl", "-s", "-H", "Transfer-Encoding: chunked", "--data-binary",
                  "@" + file, Url("/test/echo")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Expected(body));
}

TEST_F(ServerBodyTest, ChunksOfEverySizeAreJoined) {
  HttpTestClient client(port());
  std::string body, wire;
  // The sizes cross the points where the hexadecimal length grows: 15 is "f", 16 is "10", 255 is
  // "ff", 4096 is "1000" and 70000 is "11170".
  for (size_t size : {1, 2, 15, 16, 255, 4096, 70000}) {
    // The seven sizes give seven different letters, such as 'b' for 1 and 'p' for 15, so chunks
    // joined in the wrong order change the digest.
    const std::string chunk(size, static_cast<char>('a' + size % 26));
    body += chunk;
    char line[32];
    // The extension after the semicolon belongs to the chunk's framing and must not reach the
    // body. The longest line, "11170;ext=1" with its line end, is 13 characters and fits the
    // buffer.
    std::snprintf(line, sizeof line, "%zx;ext=1\r\n", size);
    wire += line + chunk + "\r\n";
  }
  // The zero chunk ends the data, but the trailer field and the empty line after it still belong
  // to this request and must not be counted in the body.
  wire += "0\r\nTrailer: x\r\n\r\n";
  ASSERT_TRUE(
      client.send(RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") + wire));
  const std::optional<HttpReply> reply = client.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, Expected(body));
}

TEST_F(ServerBodyTest, HandlerIsToldOfTheBodyBeforeItRuns) {
  HttpTestClient client(port());
  ASSERT_TRUE(
      client.send(RequestText("POST", "/test/postdata", "Content-Length: 5\r\n") + "abcde"));
  const std::optional<HttpReply> reply = client.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "calls=1 prefix=1 body=abcde");
}

TEST_F(ServerBodyTest, UnreadBodyIsSkippedAndTheConnectionKept) {
  HttpTestClient client(port());
  // Head and body go out together. If the 1000 bytes were left in the stream, the server would
  // take them for the start of the next request and the GET below would not get its 200.
  ASSERT_TRUE(client.send(RequestText("POST", "/test/buffered", "Content-Length: 1000\r\n") +
                          std::string(1000, 'x')));
  std::optional<HttpReply> reply = client.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "buffered body");
  reply = client.request("GET", "/test/buffered");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST_F(ServerBodyTest, AnswerSaysCloseWhenTheUnreadBodyEndsTheConnection) {
  struct Row {
    const char* name;
    std::string request;
  };
  // The first row promises 100000 bytes and sends two, the second promises ten and sends none. The
  // server cannot tell where a next request would begin without waiting for the rest, so it has to
  // close.
  const Row rows[] = {
      {"body past the skip limit",
       RequestText("POST", "/test/buffered", "Content-Length: 100000\r\n") + "xx"},
      {"client waiting for 100 Continue",
       RequestText("POST", "/test/buffered", "Content-Length: 10\r\nExpect: 100-continue\r\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HttpTestClient client(port());
    ASSERT_TRUE(client.send(row.request));
    const std::optional<HttpReply> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "buffered body");
    EXPECT_EQ(reply->header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
  }
}

TEST_F(ServerBodyTest, ClientLeavingMidBodyFreesTheWorker) {
  for (int i = 0; i < 12; ++i) {  // more than the eight workers
    // The client is destroyed at the end of each round with 500 of its 100000 bytes sent. If every
    // such request kept its worker, the twelve would use up all eight and the GET after the loop
    // would go unanswered.
    HttpTestClient client(port());
    ASSERT_TRUE(client.send(RequestText("POST", "/test/echo", "Content-Length: 100000\r\n") +
                            std::string(500, 'x')));
  }
  HttpTestClient client(port());
  const std::optional<HttpReply> reply = client.request("GET", "/test/buffered");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

// Fewer workers than slow clients, and an I/O timeout far beyond the waits here: a
// slow client may not hold a worker while it dawdles.
class ServerSlowClientTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    const std::string large = WriteFile("www/large.bin", "");
    // Growing the empty file gives 64 MiB of zeros without having to write them.
    std::filesystem::resize_file(large, 64 << 20);  // more than the socket buffers hold
    StartServer("ThreadLimit 2\nTimeout 60\n");
  }
};

TEST_F(ServerSlowClientTest, PlainRequestIsAnsweredWhileSlowClientsAreConnected) {
  struct Row {
    const char* name;
    std::string request;
  };
  const Row rows[] = {
      {"chunked bodies trickling",
       RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") + "5\r\nab"},
      {"large documents never read", RequestText("GET", "/large.bin")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Keeps the slow clients connected until the row is done. Their chunk announces five bytes and
    // delivers two, so that body stays unfinished.
    std::vector<std::unique_ptr<HttpTestClient>> slow;
    for (int i = 0; i < 4; ++i) {  // twice the workers
      slow.push_back(std::make_unique<HttpTestClient>(port()));
      ASSERT_TRUE(slow.back()->send(row.request));
    }
    HttpTestClient client(port());
    ASSERT_TRUE(client.send(RequestText("GET", "/test/buffered")));
    // Five seconds is far below the 60-second timeout, so an answer cannot be owed to a slow
    // client having timed out. With no answer, the empty reply fails the comparison and the next
    // row still runs.
    const std::optional<HttpReply> reply = client.receive(false, std::chrono::seconds(5));
    EXPECT_EQ(reply.value_or(HttpReply{}).body, "buffered body");
  }
}

// A short I/O timeout and a minimum rate that a client sending a byte every 50 ms
// stays below, while each of its waits is shorter than the timeout.
class ServerPaceTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    StartServer("Timeout 500ms\nMinimumDataRate 1k\n");
  }
};

TEST_F(ServerPaceTest, BodyTrickledBelowTheMinimumRateIsCutOff) {
  struct Row {
    const char* name;
    std::string head;
  };
  // "186a0" is 100000 in hexadecimal, so both rows promise the same amount. At a byte every 50 ms,
  // about 200 arrive within the ten seconds allowed, so neither body can complete.
  const Row rows[] = {
      {"body with a length", RequestText("POST", "/test/echo", "Content-Length: 100000\r\n")},
      {"chunked body",
       RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") + "186a0\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HttpTestClient client(port());
    ASSERT_TRUE(client.send(row.head));
    std::atomic<bool> answered{false};
    // Sends until the main thread has its answer or the connection refuses more. No ASSERT may
    // stand between here and the join: returning early would destroy a joinable thread, which ends
    // the whole process.
    std::thread trickle([&] {
      while (!answered && client.send("x"))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    const std::optional<HttpReply> reply = client.receive(false, std::chrono::seconds(10));
    // Must be set before the join, or the thread could go on sending for as long as the server
    // accepts bytes.
    answered = true;
    trickle.join();
    EXPECT_EQ(reply.value_or(HttpReply{}).status, 408);
  }
}

}  // namespace
