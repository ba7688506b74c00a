// Answers of handlers over a real connection: every output mode, headers, codes,
// redirects and errors.
#include <gtest/gtest.h>

#include "support/http_test_client.h"
#include "server_fixture.h"

namespace {

// Requests the test module's /test/... paths over real connections and checks what each way of
// producing output looks like to a client. SetUp limits the response buffer to 65536 bytes, which
// divides answers sent whole with a length from those streamed in chunks. Answers whose head the
// handler writes itself are read as plain bytes until the connection closes, because nothing else
// marks their end.
class ServerOutputTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    StartServer("LimitResponseBuffer 65536\n");
  }
};

TEST_F(ServerOutputTest, BufferedOutputIsSentWithItsLength) {
  const HttpReply reply = Get("/test/buffered");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "buffered body");
  EXPECT_EQ(reply.header("Content-Length"), "13");
  EXPECT_FALSE(reply.chunked);
}

TEST_F(ServerOutputTest, FlushedOutputIsStreamedInChunks) {
  const HttpReply reply = Get("/test/chunked");
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.chunked);
  // The headers leave at the first flush, before the length is known, and HTTP does not allow a
  // Content-Length beside chunked coding.
  EXPECT_FALSE(reply.hasHeader("Content-Length"));
  EXPECT_EQ(reply.body, "first second third");
}

TEST_F(ServerOutputTest, OutputPastTheBufferLimitStartsStreaming) {
  const HttpReply reply = Get("/test/big");
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.chunked);
  // The handler writes 30 blocks of 100000 bytes; the first one alone is past the 65536 limit.
  EXPECT_EQ(reply.body, std::string(3000000, 'b'));
}

TEST_F(ServerOutputTest, RawOutputIsSentAsWrittenAndEndsTheConnection) {
  HttpTestClient client(port());
  ASSERT_TRUE(client.send(RequestText("GET", "/test/raw")));
  EXPECT_EQ(client.readUntilClosed(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Raw: yes\r\n\r\nraw body");
}

TEST_F(ServerOutputTest, SuppressedHeadersMakeTheOutputRaw) {
  HttpTestClient client(port());
  ASSERT_TRUE(client.send(RequestText("GET", "/test/headerless")));
  // The 203 line is part of the handler's own text, so an exact match shows that the server added
  // no head before it.
  EXPECT_EQ(client.readUntilClosed(), "HTTP/1.1 203 Mine\r\n\r\nown head");
}

TEST_F(ServerOutputTest, HeadersCodesAndMimeTypeReachTheClient) {
  const HttpReply reply = Get("/test/headers");
  EXPECT_EQ(reply.status, 202);
  EXPECT_EQ(reply.body, "injected=-1 framing=-1");  // CR/LF and framing headers are refused
  EXPECT_EQ(reply.header("X-Good"), "2");           // a header of the same name is replaced
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.header("Cache-Control"), "private");  // the handler's own wins over no-cache
  // Had the refused line been accepted, the text after its CR/LF would have arrived as a header of
  // its own.
  EXPECT_FALSE(reply.hasHeader("Injected"));
}

TEST_F(ServerOutputTest, RedirectCarriesTheLocation) {
  const HttpReply reply = Get("/test/redirect");
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.header("Location"), "/elsewhere");
}

TEST_F(ServerOutputTest, RequestErrorAnswersAnEscapedPage) {
  const HttpReply reply = Get("/test/error");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
  // The handler formats "conflict <%s>" with "x", and the page must show the result escaped. The
  // next check makes sure that no unescaped copy is there as well.
  EXPECT_NE(reply.body.find("conflict &lt;x&gt;"), std::string::npos);
  EXPECT_EQ(reply.body.find("<x>"), std::string::npos);
}

TEST_F(ServerOutputTest, AThrowingHandlerAnswers500) {
  EXPECT_EQ(Get("/test/throw").status, 500);
  EXPECT_EQ(Get("/test/buffered").status, 200);  // and the server goes on
}

TEST_F(ServerOutputTest, ScriptPageSubstitutesVariables) {
  const HttpReply reply = Get("/test/esp");
  EXPECT_EQ(reply.status, 200);
  // The handler sets who to "<tester>" itself, so the escaping is tested without any query.
  EXPECT_EQ(reply.body, "Hello &lt;tester&gt; from GET");
}

TEST_F(ServerOutputTest, DecliningHandlerLeavesTheRequestToTheFileHandler) {
  EXPECT_EQ(Get("/test/decline").status, 404);
}

TEST_F(ServerOutputTest, HeadAnswerHasNoBody) {
  HttpTestClient client(port());
  const std::optional<HttpReply> reply = client.request("HEAD", "/test/buffered");
  ASSERT_TRUE(reply);
  // HEAD reports the length that GET would send, the 13 characters of "buffered body".
  EXPECT_EQ(reply->header("Content-Length"), "13");
  EXPECT_EQ(reply->body, "");
  // Body bytes wrongly sent after the HEAD answer would be taken for the start of this one.
  const std::optional<HttpReply> next =
      client.request("GET", "/test/buffered");  // nothing was left over
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "buffered body");
}

}  // namespace
