// MaRequest over a connection in memory: framing of each output mode, header and
// error rules, body pulls and documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fake_channel.h"
#include "host_settings.h"
#include "request_head.h"
#include "webserver/ma_for_test.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace webserver {
namespace {

// Builds requests over a channel in memory. A request gets the host as a raw pointer and the
// channel by reference, so each test declares its channel before the request and host_ lives as
// long as the fixture.
class RequestTest : public ::testing::Test {
 protected:
  RequestTest() {
    HostSettings settings;
    settings.name = "test";
    settings.documentRoot = "/srv";
    // The second limit, 64, bounds the buffered output. It is small so that a write of 100 bytes
    // passes it, while the short bodies of the other tests stay below.
    settings.limits = {1 << 20, 64, 1 << 20, 8192, 4096, 100, 4, 10, 10, 10};
    host_ = std::make_unique<MaHost>(settings);
  }

  // Takes the place of the parser by filling in a finished head. The content length is independent
  // of the bytes in the channel: a test that reads the body must keep both in step, while one that
  // looks only at flags can announce 3 bytes over an empty channel.
  std::unique_ptr<MaRequest> Make(const std::string& method, int methodFlags, FakeChannel& channel,
                                  std::vector<std::pair<std::string, std::string>> fields = {},
                                  int64_t contentLength = 0) {
    RequestHead head;
    head.method = method;
    head.methodFlags = methodFlags;
    head.target = head.path = "/x";
    head.fields = std::move(fields);
    head.contentLength = contentLength;
    return std::make_unique<MaRequest>(host_.get(), std::move(head), channel);
  }
  std::unique_ptr<MaRequest> Get(FakeChannel& channel) {
    return Make("GET", MA_METHOD_GET, channel);
  }

  // Cuts after the first blank line, so what was sent must contain a complete head.
  static std::string Body(const std::string& sent) {
    return sent.substr(sent.find("\r\n\r\n") + 4);
  }

  std::unique_ptr<MaHost> host_;
};

TEST_F(RequestTest, BufferedOutputGetsALengthAndCountsOnlyWhenSent) {
  FakeChannel channel;
  auto rq = Get(channel);
  // Inserting the buffer as a data stream is what makes finishRequest() frame and send it. The
  // second insert must not send the body twice.
  rq->insertDataStream(rq->getDynBuf());
  rq->insertDataStream(rq->getDynBuf());  // once only
  rq->writeBlk(rq->getDynBuf(), "hello", 5);
  EXPECT_EQ(rq->getBytesWritten(), 0);
  EXPECT_EQ(rq->setHeader("X-After: write", false), 0);  // buffered bytes are not sent yet
  rq->finishRequest(false);
  EXPECT_NE(channel.sent.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(channel.sent.find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_NE(channel.sent.find("X-After: write\r\n"), std::string::npos);
  EXPECT_EQ(Body(channel.sent), "hello");
  // The count covers the head as well as the five bytes of the body.
  EXPECT_EQ(rq->getBytesWritten(), static_cast<int>(channel.sent.size()));
  EXPECT_EQ(channel.writes, 1);  // head and body in one write
  EXPECT_TRUE(rq->canKeepAlive());
  EXPECT_EQ(rq->getState(), MA_STATE_COMPLETE);
}

// Codes below 200 and from 600 on are replaced by 500. A 1xx answer is only interim in HTTP, so a
// client that got one would go on waiting for the real answer. An unusual code within the range,
// such as 599, goes out unchanged.
TEST_F(RequestTest, OnlyFinalCodesEndAnAnswer) {
  const struct {
    int code;
    const char* statusLine;
  } rows[] = {
      {100, "HTTP/1.1 500 "}, {101, "HTTP/1.1 500 "}, {199, "HTTP/1.1 500 "},
      {99, "HTTP/1.1 500 "},  {600, "HTTP/1.1 500 "}, {200, "HTTP/1.1 200 "},
      {418, "HTTP/1.1 418 "}, {599, "HTTP/1.1 599 "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    FakeChannel channel;
    auto rq = Get(channel);
    rq->setResponseCode(row.code);
    rq->finishRequest(false);
    EXPECT_EQ(channel.sent.rfind(row.statusLine, 0), 0u) << channel.sent;
  }
}

TEST_F(RequestTest, FlushBeforeTheEndStreamsChunks) {
  FakeChannel channel;
  auto rq = Get(channel);
  rq->insertDataStream(rq->getDynBuf());
  rq->writeBlk(rq->getDynBuf(), "abc", 3);
  // The total length is not known at this point, so the answer has to go out in chunks. The head
  // leaves with the first one, which is why the flag is set and later headers are refused.
  EXPECT_EQ(rq->flushOutput(true, false), 0);
  EXPECT_TRUE(rq->getFlags() & MA_REQ_NO_HEADERS);
  EXPECT_EQ(rq->setHeader("X-Late: 1", false), -1);
  rq->writeBlk(rq->getDynBuf(), "0123456789abcdefg", 17);
  rq->finishRequest(false);
  EXPECT_NE(channel.sent.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // Chunk sizes are hexadecimal: the 17 bytes of the second write appear as 11. The chunk of size
  // 0 marks the end, so the connection can be kept without a Content-Length.
  EXPECT_EQ(Body(channel.sent), "3\r\nabc\r\n11\r\n0123456789abcdefg\r\n0\r\n\r\n");
  EXPECT_TRUE(rq->canKeepAlive());
}

TEST_F(RequestTest, WritingPastTheBufferLimitStreams) {
  FakeChannel channel;
  auto rq = Get(channel);
  rq->insertDataStream(rq->getDynBuf());
  const std::string block(100, 'z');  // the limit is 64
  // The first 64 bytes fill the buffer and go out as a chunk of size 40 in hexadecimal. The other
  // 36 wait for finishRequest() and become the chunk of size 24. The caller still sees all 100
  // accepted.
  EXPECT_EQ(rq->writeBlk(rq->getDynBuf(), block.data(), 100), 100);
  EXPECT_GT(rq->getBytesWritten(), 0);
  rq->finishRequest(false);
  EXPECT_EQ(Body(channel.sent), "40\r\n" + std::string(64, 'z') + "\r\n24\r\n" +
                                    std::string(36, 'z') + "\r\n0\r\n\r\n");
}

TEST_F(RequestTest, OutputBufferBeforeHeadersIsRaw) {
  FakeChannel channel;
  auto rq = Get(channel);
  rq->writeBlk(rq->getDynBuf(), "HTTP/1.1 200 OK\r\n\r\nmine", 23);
  // No data stream was inserted and no head has been sent, so the bytes go out as they are, with
  // the status line the handler wrote. The host adds no framing, and the connection cannot be used
  // again afterwards.
  EXPECT_EQ(rq->outputBuffer(rq->getDynBuf(), 23), 23);
  EXPECT_EQ(rq->getDynBuf()->buf.getLength(), 0);  // what was sent is consumed
  rq->finishRequest(false);
  EXPECT_EQ(channel.sent, "HTTP/1.1 200 OK\r\n\r\nmine");
  EXPECT_FALSE(rq->canKeepAlive());
}

TEST_F(RequestTest, HeadCountsTheBodyButSendsNone) {
  FakeChannel channel;
  auto rq = Make("HEAD", MA_METHOD_HEAD, channel);
  rq->insertDataStream(rq->getDynBuf());
  rq->writeBlk(rq->getDynBuf(), "hello", 5);
  rq->finishRequest(false);
  // The length is that of the body a GET would receive. The bytes themselves must stay away, as a
  // client would take them for the start of the next answer.
  EXPECT_NE(channel.sent.find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_EQ(Body(channel.sent), "");
}

TEST_F(RequestTest, ErrorReplacesTheAnswerUnlessHeadersAreOut) {
  FakeChannel channel;
  auto rq = Get(channel);
  rq->insertDataStream(rq->getDynBuf());
  rq->writeBlk(rq->getDynBuf(), "partial", 7);
  // Nothing has been sent yet, so the buffered text is dropped in favour of an error page. The
  // message is formatted first and then escaped for HTML.
  rq->requestError(403, "Access %s", "<Forbidden>");
  rq->finishRequest(false);
  EXPECT_EQ(channel.sent.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
  EXPECT_EQ(Body(channel.sent).find("partial"), std::string::npos);
  EXPECT_NE(Body(channel.sent).find("Access &lt;Forbidden&gt;"), std::string::npos);

  FakeChannel streamed;
  auto late = Get(streamed);
  // Even with an empty buffer this flush sends the head, after which the status can no longer
  // change.
  late->flushOutput(true, false);
  late->requestError(500, "too late");
  late->finishRequest(false);
  EXPECT_EQ(streamed.sent.find("too late"), std::string::npos);
  EXPECT_FALSE(late->canKeepAlive());  // the client cannot learn of the error otherwise
}

TEST_F(RequestTest, HeaderRulesRefuseInjectionAndFraming) {
  struct Row {
    const char* name;
    const char* header;
    int result;
  };
  // A line break in the value would let a handler add a header of its own making. Length, transfer
  // encoding and connection belong to the host, which derives them from how the body is sent; the
  // lower-case row shows that they are matched without regard to case.
  const Row rows[] = {
      {"plain", "X-A: 1", 0},
      {"no blank", "X-A:1", 0},
      {"carriage return", "X-A: 1\rX-B: 2", -1},
      {"line feed", "X-A: 1\nX-B: 2", -1},
      {"no colon", "X-A 1", -1},
      {"empty name", ": 1", -1},
      {"blank in the name", "X A: 1", -1},
      {"content length", "Content-Length: 3", -1},
      {"transfer encoding", "transfer-encoding: chunked", -1},
      {"connection", "Connection: close", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeChannel channel;
    // The request is a temporary that lives until the end of this statement, and the channel
    // declared above outlives it.
    EXPECT_EQ(Get(channel)->setHeader(row.header, false), row.result);
  }
}

TEST_F(RequestTest, RedirectSetsLocationAndA3xxCode) {
  FakeChannel channel;
  auto rq = Get(channel);
  // 200 does not redirect, so 302 takes its place.
  rq->redirect(200, "/there?a=b");
  rq->finishRequest(false);
  EXPECT_EQ(channel.sent.rfind("HTTP/1.1 302 Found\r\n", 0), 0u);
  EXPECT_NE(channel.sent.find("Location: /there?a=b\r\n"), std::string::npos);

  FakeChannel refused;
  auto bad = Get(refused);
  // A target with a line break is refused as a whole and answered with 500; it is not shortened to
  // its first line.
  bad->redirect(301, "/a\r\nSet-Cookie: x=1");
  bad->finishRequest(false);
  EXPECT_EQ(refused.sent.rfind("HTTP/1.1 500 ", 0), 0u);
  EXPECT_EQ(refused.sent.find("Set-Cookie"), std::string::npos);
}

TEST_F(RequestTest, FlagsFollowTheMethodAndHeaders) {
  struct Row {
    const char* name;
    const char* method;
    int methodFlags;
    std::vector<std::pair<std::string, std::string>> fields;
    int64_t length;
    int flags;
  };
  // POST has its flag even without a body, whereas PUT is marked through the body it announces.
  // If-Range has a meaning only together with Range and sets nothing by itself.
  const Row rows[] = {
      {"get", "GET", MA_METHOD_GET, {{"Connection", "x"}}, 0, MA_REQ_GET},
      {"post without body", "POST", MA_METHOD_POST, {}, 0, MA_REQ_POST},
      {"put with body", "PUT", MA_METHOD_PUT, {}, 3, MA_REQ_OTHER_BODY},
      {"conditional",
       "GET",
       MA_METHOD_GET,
       {{"If-None-Match", "\"a\""}},
       0,
       MA_REQ_GET | MA_REQ_CONDITIONAL},
      {"ranged", "GET", MA_METHOD_GET, {{"Range", "bytes=0-1"}}, 0, MA_REQ_GET | MA_REQ_RANGED},
      {"if-range without range", "GET", MA_METHOD_GET, {{"If-Range", "\"a\""}}, 0, MA_REQ_GET},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeChannel channel;
    auto rq = Make(row.method, row.methodFlags, channel, row.fields, row.length);
    // Whether the connection can be kept is not what the rows describe, so that bit is masked out.
    EXPECT_EQ(rq->getFlags() & ~MA_REQ_KEEP_ALIVE, row.flags);
    // The raw number must come back under the name MA_REQ_NO_HEADERS, so that code using either
    // one agrees.
    rq->setFlags(0x2000, rq->getFlags() | 0x2000);
    EXPECT_TRUE(rq->getFlags() & MA_REQ_NO_HEADERS);
    rq->setHeaderFlags(MA_HDR_DONT_CACHE, 0);
    EXPECT_EQ(rq->getHeaderFlags(), MA_HDR_DONT_CACHE);
  }
}

TEST_F(RequestTest, BodyIsPulledWholeAndTheStateFollows) {
  FakeChannel channel("0123456789");
  // With at most 3 bytes a read, the request for 8 bytes takes three reads: 3 + 3 + 2.
  channel.limitReads(3);
  auto rq = Make("POST", MA_METHOD_POST, channel,
                 {{"Content-Type", "application/x-www-form-urlencoded"}}, 10);
  EXPECT_EQ(rq->getState(), MA_STATE_POST_DATA);
  char buffer[16] = {};
  EXPECT_EQ(rq->readPostData(buffer, 8), 8);  // loops over short reads
  EXPECT_EQ(rq->getRemainingContent(), 2);
  // Only 2 of the 10 bytes are left, so fewer than asked for is no error. The 0 from the next call
  // marks the end of the body, and the state has then moved on to running.
  EXPECT_EQ(rq->readPostData(buffer + 8, 8), 2);
  EXPECT_EQ(rq->readPostData(buffer, 8), 0);
  // The array was cleared at the start, so the byte after the tenth ends the string.
  EXPECT_STREQ(buffer, "0123456789");
  EXPECT_EQ(rq->getState(), MA_STATE_RUNNING);
  // Several reads took place, but the client is told to continue just once.
  EXPECT_EQ(channel.continues, 1);
  EXPECT_STREQ(rq->getRequestMimeType(), "application/x-www-form-urlencoded");
}

TEST_F(RequestTest, FailedBodyIsAnsweredByTheHost) {
  FakeChannel channel("0123456789");
  // The first 4 bytes arrive, then the channel fails with status 408. That status wins over the
  // handler's later 500, which is only a reaction to the failed read. Part of the body was never
  // read, and the connection is given up.
  channel.failBodyAfter(4, 408);
  auto rq = Make("POST", MA_METHOD_POST, channel, {}, 10);
  char buffer[16];
  EXPECT_EQ(rq->readPostData(buffer, 4), 4);
  EXPECT_EQ(rq->readPostData(buffer, 4), -1);
  rq->requestError(500, "Internal Server Error");  // what the handler made of it
  rq->finishRequest(false);
  EXPECT_EQ(channel.sent.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u);
  EXPECT_FALSE(rq->canKeepAlive());
}

TEST_F(RequestTest, FormFieldsAndVariablesAreKept) {
  FakeChannel channel;
  auto rq = Get(channel);
  // The text is 23 characters long and has four parts. The one without a name is dropped, which
  // leaves 3, and c without an equals sign gets an empty value. The plus sign becomes a blank and
  // %21 an exclamation mark.
  EXPECT_EQ(rq->createQueryVars("a=1&b=x+y%21&=skipped&c", 23), 3);
  MprVar* form = &rq->getVariables()[MA_VAR_FORM];
  EXPECT_STREQ(mprGetProperty(form, "b", nullptr)->string, "x y!");
  EXPECT_STREQ(mprGetProperty(form, "c", nullptr)->string, "");
  EXPECT_EQ(rq->setVar(MA_VAR_GLOBAL, "SERVICE_NAME", "Calc"), 0);
  EXPECT_STREQ(mprGetProperty(&rq->getVariables()[MA_VAR_GLOBAL], "SERVICE_NAME", nullptr)->string,
               "Calc");
  EXPECT_EQ(rq->setVar(9, "late", "object"), 0);  // objects 7 to 9 are made on first use
  // Storing in object 9 creates that one only and leaves its neighbour undefined.
  EXPECT_EQ(rq->getVariables()[8].type, MPR_TYPE_UNDEFINED);
  // Indexes must stay below MA_VAR_MAX.
  EXPECT_EQ(rq->setVar(MA_VAR_MAX, "x", "y"), -1);
}

TEST_F(RequestTest, HeadersAreVariablesUnderTheirUpperCaseNames) {
  FakeChannel channel;
  auto rq = Make("GET", MA_METHOD_GET, channel,
                 {{"X-HJ-Date", "d1"}, {"x_hj_date", "d2"}, {"Cookie", "a=1; b=\"2\""}});
  MprVar* headers = &rq->getVariables()[MA_VAR_HEADERS];
  // Letters become upper case and dashes become underscores, so both fields end up under one name.
  // Their values are joined in order of arrival, and neither is lost.
  EXPECT_STREQ(mprGetProperty(headers, "X_HJ_DATE", nullptr)->string, "d1, d2");
  MprVar* cookies = &rq->getVariables()[MA_VAR_COOKIES];
  // The quotes around the cookie's value are not part of it.
  EXPECT_STREQ(mprGetProperty(cookies, "b", nullptr)->string, "2");
}

TEST_F(RequestTest, DocumentsAreOpenedOnlyWhenRegularFiles) {
  const std::string dir = ::testing::TempDir() + "request_test_docs";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/a.txt") << "content";
  FakeChannel channel;
  auto rq = Get(channel);
  // A directory, a missing file and an empty name are all refused, and the same request can still
  // open a proper document afterwards.
  EXPECT_EQ(rq->openDoc(dir.c_str()), -1);
  EXPECT_EQ(rq->openDoc((dir + "/missing").c_str()), -1);
  EXPECT_EQ(rq->openDoc(""), -1);
  ASSERT_EQ(rq->openDoc((dir + "/a.txt").c_str()), 0);
  EXPECT_EQ(rq->getFileInfo()->size, 7);
  // HTTP requires an entity tag to be a quoted string.
  EXPECT_EQ(rq->getEtag()[0], '"');
  char text[8] = {};
  EXPECT_EQ(rq->readDoc(text, 7), 7);
  EXPECT_STREQ(text, "content");
  rq->insertDataStream(rq->getDocBuf());
  // The size tells the document stream how much to send. The 7 bytes were already read through
  // readDoc(), yet the body below is complete, so that read does not use up what finishRequest()
  // sends.
  rq->getDocBuf()->setSize(7);
  rq->finishRequest(false);
  EXPECT_NE(channel.sent.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(Body(channel.sent), "content");
  std::filesystem::remove_all(dir);
}

TEST_F(RequestTest, WriteFailureFailsTheRestQuietly) {
  FakeChannel channel;
  channel.failWrites = true;
  auto rq = Get(channel);
  rq->insertDataStream(rq->getDynBuf());
  EXPECT_EQ(rq->flushOutput(true, false), -1);
  // After the failed flush even a byte that would fit the buffer is refused, so a handler learns
  // of the lost connection at its next write. finishRequest() must still be callable.
  EXPECT_EQ(rq->writeBlk(rq->getDynBuf(), "x", 1), -1);
  rq->finishRequest(false);
  EXPECT_FALSE(rq->canKeepAlive());
}

}  // namespace
}  // namespace webserver

namespace {

TEST(RequestForTest, RunsAHandlerWithoutAConnection) {
  std::unique_ptr<MaHost> host = MakeHostForTest();
  // The target goes through the same steps as one from a client: the dot segments are resolved, so
  // /svc/a/../run becomes /svc/run, and the query becomes form variables.
  MaRequestForTest test(host.get(), "POST", "/svc/a/../run?x=1", {{"Content-Type", "text/plain"}},
                        "body");
  MaRequest* rq = test.request();
  EXPECT_STREQ(rq->getUri(), "/svc/run");
  EXPECT_EQ(rq->getMethodFlags(), MA_METHOD_POST);
  EXPECT_STREQ(mprGetProperty(&rq->getVariables()[MA_VAR_FORM], "x", nullptr)->string, "1");
  char body[8] = {};
  // Eight bytes are asked for, but the body has only four.
  EXPECT_EQ(rq->readPostData(body, sizeof body), 4);
  rq->insertDataStream(rq->getDynBuf());
  rq->writeBlk(rq->getDynBuf(), "ok", 2);
  rq->finishRequest(false);
  EXPECT_EQ(test.sent().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(test.sent().substr(test.sent().size() - 2), "ok");
  // This path climbs above the root and cannot become a request, so the constructor throws and
  // there is no answer to look at.
  EXPECT_THROW(MaRequestForTest(host.get(), "GET", "/../x"), std::invalid_argument);
}

}  // namespace
