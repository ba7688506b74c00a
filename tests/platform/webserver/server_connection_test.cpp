// Connections: keep-alive, pipelining, hostile bytes, timeouts, descriptors and
// shutdown with requests in flight.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "support/http_test_client.h"
#include "server_fixture.h"

namespace {

// The count includes "." and "..", and the descriptor opendir itself uses. These are the same in
// each call, so only the difference between two counts means anything. It is 0 if the directory
// cannot be opened.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Each field gets its own name, X-0, X-1 and so on, so a refusal comes from their number and not
// from a repeated field.
std::string ManyHeaders(int count) {
  std::string headers;
  for (int i = 0; i < count; ++i) headers += "X-" + std::to_string(i) + ": 1\r\n";
  return headers;
}

class ServerConnectionTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    WriteFile("www/doc.txt", "document");
    // The limits are small so that the malformed requests below can cross them cheaply: a
    // 2000-character URL against 1024, a 5000-character field against 4096, 30 fields against 20.
    StartServer(
        "LimitRequestBody 64K\nLimitUrl 1024\nLimitRequestFieldSize 4096\nLimitRequestFields 20\n");
  }
};

TEST_F(ServerConnectionTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  HttpTestClient client(port());
  std::string firstPort;
  for (int i = 0; i < 3; ++i) {
    const std::optional<HttpReply> reply = client.request("GET", "/test/vars");
    ASSERT_TRUE(reply) << i;
    // Compares the reply from "port=" to its end. If the text is missing, substr throws and the
    // test fails there.
    const std::string port = reply->body.substr(reply->body.find("port="));
    if (i == 0) firstPort = port;
    EXPECT_EQ(port, firstPort);  // the same client connection each time
    EXPECT_FALSE(reply->hasHeader("Connection"));
  }
}

TEST_F(ServerConnectionTest, PipelinedRequestsAreAnsweredInOrder) {
  HttpTestClient client(port());
  // All three go out in one send, so the later requests can already be waiting while the first is
  // answered. The expected bodies differ, which shows any swap.
  ASSERT_TRUE(client.send(RequestText("GET", "/test/buffered") + RequestText("GET", "/doc.txt") +
                          RequestText("GET", "/test/chunked")));
  for (const char* body : {"buffered body", "document", "first second third"}) {
    const std::optional<HttpReply> reply = client.receive();
    ASSERT_TRUE(reply) << body;
    EXPECT_EQ(reply->body, body);
  }
}

TEST_F(ServerConnectionTest, ConnectionCloseIsHonoured) {
  HttpTestClient client(port());
  const std::optional<HttpReply> reply =
      client.request("GET", "/test/buffered", "Connection: close\r\n");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->header("Connection"), "close");
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerConnectionTest, HandlersSeeTheNormalisedUri) {
  struct Row {
    const char* name;
    const char* target;
    const char* path;
  };
  // "%76" is 'v', so the third target names the same path as the others once decoded. Each row
  // must reach the handler as /test/vars, whichever way it was written.
  const Row rows[] = {
      {"dot segments", "/test/x/../vars", "path=/test/vars "},
      {"repeated slashes", "//test///vars", "path=/test/vars "},
      {"escapes decoded once", "/test/%76ars?a=%2541", "path=/test/vars "},
      {"absolute form", "http://127.0.0.1/test/vars", "path=/test/vars "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HttpTestClient client(port());
    const std::optional<HttpReply> reply =
        client.request("GET", row.target, "X-Test: t\r\nCookie: c=1; d=2\r\n");
    ASSERT_TRUE(reply);
    // Cuts the reply just before "uri=", because the raw URI after it differs from row to row.
    EXPECT_EQ(reply->body.substr(0, reply->body.find("uri=")), row.path);
  }
  HttpTestClient client(port());
  const std::optional<HttpReply> reply =
      client.request("GET", "/test/vars?a=%2541+b", "X-Test: t\r\nCookie: c=1; d=2\r\n");
  ASSERT_TRUE(reply);
  // "%2541" decoded once is "%41"; a second decoding would turn it into "A". The plus sign becomes
  // a blank in the parameter, while the URI checked next keeps the text as it was sent.
  EXPECT_NE(reply->body.find(" a=%41 b header=t cookie=1 "), std::string::npos) << reply->body;
  EXPECT_NE(reply->body.find(" uri=/test/vars?a=%2541+b "), std::string::npos) << reply->body;
}

TEST_F(ServerConnectionTest, MalformedRequestsGetTheirStatusAndNoCrash) {
  struct Row {
    const char* name;
    std::string bytes;
    int status;
  };
  // Several rows sit just past an edge: "10001" is 65537, one byte over the 64K body limit, and
  // nineteen f digits need 76 bits, more than a 64-bit size holds. The raw NUL row gives its
  // length explicitly, since a string built from the literal alone would end at the NUL.
  const Row rows[] = {
      {"garbage request line", "GARBAGE\r\n\r\n", 400},
      {"no version", "GET /\r\n\r\n", 400},
      {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"unknown version", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},
      {"missing host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two hosts", "GET /doc.txt HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
      {"two hosts in another case", "GET /doc.txt HTTP/1.0\r\nHost: x\r\nHOST: x\r\n\r\n", 400},
      {"blank inside the target", "GET /a b.txt HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"oversized header", RequestText("GET", "/", "X-Long: " + std::string(5000, 'a') + "\r\n"),
       431},
      {"far oversized header",
       RequestText("GET", "/", "X-Long: " + std::string(100000, 'a') + "\r\n"), 431},
      {"too many headers", RequestText("GET", "/", ManyHeaders(30)), 431},
      {"oversized url", RequestText("GET", "/" + std::string(2000, 'u')), 414},
      {"far oversized url", RequestText("GET", "/" + std::string(100000, 'u')), 414},
      {"bad chunk size",
       RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") +
           "ZZ\r\nabc\r\n0\r\n\r\n",
       400},
      {"chunk size overflow",
       RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") +
           "fffffffffffffffffff\r\nabc\r\n",
       400},
      {"chunk without its line end",
       RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") + "3\r\nabcX0\r\n\r\n",
       400},
      {"chunked body over the limit",
       RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\n") + "10001\r\n" +
           std::string(65537, 'c') + "\r\n0\r\n\r\n",
       413},
      {"unknown transfer coding", RequestText("POST", "/test/echo", "Transfer-Encoding: gzip\r\n"),
       501},
      {"body over the limit", RequestText("POST", "/test/echo", "Content-Length: 999999999\r\n"),
       413},
      {"malformed length", RequestText("POST", "/test/echo", "Content-Length: 12abc\r\n"), 400},
      {"two lengths",
       RequestText("POST", "/test/echo", "Content-Length: 1\r\nContent-Length: 2\r\n"), 400},
      {"NUL escaped", RequestText("GET", "/doc%00.txt"), 400},
      {"NUL raw", std::string("GET /doc\0.txt HTTP/1.1\r\nHost: x\r\n\r\n", 36), 400},
      {"encoded dots above the root", RequestText("GET", "/%2e%2e/etc/passwd"), 400},
      {"encoded dots after a segment", RequestText("GET", "/test/%2e%2e/%2e%2e/etc/passwd"), 400},
      {"plain dots above the root", RequestText("GET", "/../etc/passwd"), 400},
      {"encoded slash", RequestText("GET", "/test%2fvars"), 400},
      {"backslash", RequestText("GET", "/test/..%5c..%5cetc"), 400},
      {"bad escape", RequestText("GET", "/doc%zz"), 400},
      {"relative target", RequestText("GET", "doc.txt"), 400},
  };
  // Taken with the server already listening, so its own sockets are in both counts and a
  // difference comes from the connections made below.
  const int before = OpenDescriptors();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HttpTestClient client(port());
    ASSERT_TRUE(client.connected());
    // The result is not checked, because the server may answer and close before it has taken all
    // of a far oversized request.
    client.send(row.bytes);
    const std::optional<HttpReply> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, row.status);
    // After a request it could not accept, the server must not go on reading the same stream,
    // where leftover bytes could pass for a new request.
    EXPECT_TRUE(client.closedByServer());
  }
  int after = OpenDescriptors();
  // Waits at least two seconds in all before a higher count is taken as a leak.
  for (int i = 0; i < 200 && after > before; ++i) {  // the server closes its side after the client
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = OpenDescriptors();
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(Get("/doc.txt").body, "document");  // and the server goes on
}

TEST_F(ServerConnectionTest, EmptyLinesBeforeARequestAreIgnored) {
  HttpTestClient client(port());
  // A body followed by a stray CRLF, then the next request; and blank lines first.
  ASSERT_TRUE(client.send("\r\n" + RequestText("POST", "/test/echo", "Content-Length: 3\r\n") +
                          "abc\r\n" + RequestText("GET", "/doc.txt") + "\r\n\r\n" +
                          RequestText("GET", "/doc.txt")));
  for (const char* body :
       {"length=3 md5=900150983cd24fb0d6963f7d28e17f72", "document", "document"}) {
    SCOPED_TRACE(body);
    const std::optional<HttpReply> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, body);
  }
}

TEST_F(ServerConnectionTest, UnfinishedHeadIsClosedAtTheHeaderTimeout) {
  HttpTestClient client(port());
  // The head breaks off inside a field, so the request can never be complete and only the timeout
  // can end it.
  ASSERT_TRUE(client.send("GET /doc.txt HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  const std::optional<HttpReply> reply = client.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 408);
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerConnectionTest, SilentConnectionIsClosedAtTheHeaderTimeout) {
  HttpTestClient client(port());
  // Nothing is sent at all, yet a new connection still gets a 408 before it is closed, unlike a
  // kept one that goes idle after an answer.
  const std::optional<std::string> received = client.readUntilClosed();
  ASSERT_TRUE(received);
  EXPECT_NE(received->find(" 408 "), std::string::npos);
}

TEST_F(ServerConnectionTest, RandomBytesNeverStopTheServer) {
  // The fixed seed repeats the same 50 inputs on each run, so the round number in a failure
  // message identifies the bytes.
  std::mt19937 random(7);
  for (int i = 0; i < 50; ++i) {
    std::string bytes(1 + random() % 600, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Every second input starts like a real request, so the noise reaches the parsing of the
    // target and not just the check of the method.
    if (i % 2 == 0) bytes = "GET /" + bytes;
    HttpTestClient client(port());
    // The empty line marks the end of a head, so the server need not wait for more. The send may
    // fail if the server has already closed, which is allowed here.
    client.send(bytes + "\r\n\r\n");
    EXPECT_TRUE(client.readUntilClosed(std::chrono::seconds(3)))
        << i;  // answered or closed, never left hanging
  }
  EXPECT_EQ(Get("/doc.txt").status, 200);
}

TEST_F(ServerConnectionTest, SocketsAreNotInheritedByPrograms) {
  HttpTestClient client(port());
  // The reply proves the connection was accepted; a bare connect could succeed while the server
  // has not yet taken its end.
  ASSERT_TRUE(client.request("GET", "/doc.txt"));  // the server's end of the connection is open
  int sockets = 0;
  DIR* dir = opendir("/proc/self/fd");
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string link = "/proc/self/fd/" + std::string(entry->d_name);
    // readlink adds no terminator, so the buffer starts zeroed and its last byte is held back.
    char target[256] = {};
    // "." and ".." are directories, so readlink fails on them and they are skipped before stoi
    // could meet a name that is not a number.
    if (readlink(link.c_str(), target, sizeof target - 1) <= 0 ||
        std::string(target).rfind("socket:", 0) != 0)
      continue;
    ++sockets;
    // A socket without this flag would stay open in a program started by the server, and the
    // client would not see the connection end while that program ran.
    EXPECT_TRUE(fcntl(std::stoi(entry->d_name), F_GETFD) & FD_CLOEXEC) << link;
  }
  closedir(dir);
  EXPECT_GE(sockets, 3);  // the listener and both ends of the connection
}

TEST_F(ServerConnectionTest, ClientThatGoesAbortsItsWaitingRequest) {
  {
    HttpTestClient gone(port());
    ASSERT_TRUE(gone.send(RequestText("GET", "/test/wait")));
    HttpTestClient other(port());  // a request of another client stays as it is
    ASSERT_TRUE(other.send(RequestText("GET", "/test/slow?ms=300")));
    // The slow answer takes about 300 ms, which gives the waiting request time to start before its
    // client goes at the end of the block.
    ASSERT_TRUE(other.receive());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop ends at the first event naming "wait", whatever its outcome, and the check below then
  // demands that it was aborted. A wrong ending thus fails at once instead of after 20 seconds.
  while (ModuleEvents().find("wait") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(ModuleEvents().find("wait aborted"), std::string::npos) << ModuleEvents();
}

TEST_F(ServerConnectionTest, StopLetsRunningRequestsFinish) {
  HttpTestClient busy(port());
  ASSERT_TRUE(busy.send(RequestText("GET", "/test/slow?ms=400")));
  HttpTestClient idle(port());
  ASSERT_TRUE(idle.request("GET", "/doc.txt"));
  // Without this, the stop could come before the handler runs, and the connection would be closed
  // with nothing to finish.
  ASSERT_TRUE(WaitHandlersStarted(1));  // the slow request is running
  // The stop waits for the running request, so it runs on its own thread while this one reads the
  // answer. If an ASSERT returns early, the future's destructor still waits for the stop to end.
  auto stopped = std::async(std::launch::async, [this] { return server_->stop(); });
  const std::optional<HttpReply> reply = busy.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "slow done");
  EXPECT_TRUE(busy.closedByServer());
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_TRUE(stopped.get());
  // The whole log is compared, so a module stopped twice, or started before its init, fails too.
  EXPECT_EQ(ModuleEvents(), "init TestHandler\nstart TestHandler\nstop TestHandler\n");
}

}  // namespace

namespace {

// One worker, no queue, short keep-alive.
class ServerLimitsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    WriteFile("www/doc.txt", "document");
    // With no queue, a request that finds the single worker busy is refused at once instead of
    // waiting for it.
    StartServer("ThreadLimit 1\nLimitRequestQueue 0\nKeepAliveTimeout 200ms\n");
  }
};

TEST_F(ServerLimitsTest, IdleConnectionsHoldNoWorker) {
  std::vector<std::unique_ptr<HttpTestClient>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<HttpTestClient>(port()));
    ASSERT_TRUE(idle.back()->request("GET", "/doc.txt")) << i;  // now kept alive and idle
  }
  // The last answer can reach the client just before its worker slot is given
  // back, so a 503 is retried for a while; an idle connection holding the only
  // worker would keep answering 503.
  int status = 0;
  // Retries for about two seconds at least. Any status other than 503 ends the loop, so a
  // different error is reported as it is.
  for (int attempt = 0; attempt < 100; ++attempt) {
    status = Get("/doc.txt").status;
    if (status != 503) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 200);
}

TEST_F(ServerLimitsTest, BusyWorkerAndFullQueueAnswer503) {
  HttpTestClient slow(port());
  ASSERT_TRUE(slow.send(RequestText("GET", "/test/slow?ms=500")));
  // Otherwise the second request could take the worker first and the slow one would be refused in
  // its place.
  ASSERT_TRUE(WaitHandlersStarted(1));  // it holds the only worker
  HttpTestClient refused(port());
  const std::optional<HttpReply> reply = refused.request("GET", "/doc.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 503);
  // The refusal must not disturb the request that is already running.
  const std::optional<HttpReply> finished = slow.receive();
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->body, "slow done");
}

TEST_F(ServerLimitsTest, IdleKeptConnectionIsClosedAtTheKeepAliveTimeout) {
  HttpTestClient client(port());
  ASSERT_TRUE(client.request("GET", "/doc.txt"));
  // A kept connection between requests owes no answer, so it ends without the 408 that a new
  // silent connection gets.
  EXPECT_EQ(client.readUntilClosed(), std::string());  // closed without an answer
}

// Nothing but a running request may hold a stop: here it would have to wait out
// the long timeouts, past the short shutdown timeout.
class ServerShutdownTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The file is far larger than the socket buffers, so a download whose client does not read
    // cannot finish before the stop.
    std::filesystem::resize_file(WriteFile("www/large.bin", ""), 64 << 20);
    StartServer("ShutdownTimeout 1\nTimeout 60\nKeepAliveTimeout 60\n");
  }
};

// After half the shutdown timeout a stalled body fails (503) and a waiting
// handler is told to stop, so the modules stop in time.
TEST_F(ServerShutdownTest, StopAbortsAStalledBodyAndAWaitingHandler) {
  HttpTestClient waiting(port());
  ASSERT_TRUE(waiting.send(RequestText("GET", "/test/wait")));
  HttpTestClient stalled(port());
  // Nine of the promised 100000 bytes are sent, so the handler is left waiting for a body that
  // will not come.
  ASSERT_TRUE(
      stalled.send(RequestText("POST", "/test/echo", "Content-Length: 100000\r\n") + "only this"));
  ASSERT_TRUE(WaitHandlersStarted(2));  // both are running
  // Called on this thread, unlike the stop that lets requests finish: both answers are short
  // enough to wait in the sockets until they are read below.
  EXPECT_TRUE(server_->stop());
  const std::optional<HttpReply> aborted = waiting.receive();
  ASSERT_TRUE(aborted);
  EXPECT_EQ(aborted->body, "aborted");
  const std::optional<HttpReply> refused = stalled.receive();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503) << refused->head << refused->body;
}

TEST_F(ServerShutdownTest, StopEndsEveryConnectionNotRunningARequest) {
  HttpTestClient kept(port());
  // Leaves a connection that is open and idle, which would otherwise last for the 60-second
  // keep-alive.
  ASSERT_TRUE(kept.request("GET", "/test/buffered"));
  // The connection reads a chunked body itself, no handler runs yet; it says
  // "100 Continue" when it starts reading it.
  HttpTestClient uploading(port());
  ASSERT_TRUE(uploading.send(
      RequestText("POST", "/test/echo", "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n")));
  ASSERT_TRUE(uploading.answerStarted());  // the body is under way
  // Two of the five announced bytes leave the chunk open, so the connection is still reading when
  // the stop comes.
  ASSERT_TRUE(uploading.send("5\r\nab"));
  HttpTestClient downloading(port());
  ASSERT_TRUE(downloading.send(RequestText("GET", "/large.bin")));
  ASSERT_TRUE(downloading.answerStarted());
  // The file's answer passes from its request to the connection just after its
  // first bytes go out, and nothing a client sees tells when: a request still
  // running at the stop would be let finish, so this one waits a moment longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // With all three connections open, the stop has to end them itself; their own timeouts are 60
  // seconds away.
  EXPECT_TRUE(server_->stop());
  EXPECT_TRUE(kept.closedByServer());
  EXPECT_TRUE(uploading.closedByServer());
  EXPECT_TRUE(downloading.closedByServer());
}

}  // namespace
