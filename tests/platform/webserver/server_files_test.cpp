// The host's file handler: documents, conditional requests, ranges, aliases,
// directory index, script pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "http_test_client.h"
#include "server_fixture.h"

namespace {

class ServerFilesTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    WriteFile("www/doc.txt", "0123456789abcdef");
    WriteFile("www/sub/index.html", "<p>index</p>");
    WriteFile("www/page.esp", "Hi @@name, <%= headers.X_TEST %>!");
    WriteFile("other/a.txt", "aliased");
    StartServer("Alias /docs/ " + dir() + "/other\n");
  }
};

TEST_F(ServerFilesTest, DocumentIsServedWithItsFacts) {
  const HttpReply reply = Get("/doc.txt");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "0123456789abcdef");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain");
  EXPECT_FALSE(reply.header("ETag").empty());
  EXPECT_FALSE(reply.header("Last-Modified").empty());
}

TEST_F(ServerFilesTest, MissingDocumentAnswers404) {
  EXPECT_EQ(Get("/nothing.txt").status, 404);
  EXPECT_EQ(Get("/doc.txt/more").status, 404);
}

TEST_F(ServerFilesTest, DocumentPastTwoGigabytesIsSentWhole) {
  const std::string path = WriteFile("www/large.bin", "");
  std::filesystem::resize_file(path, int64_t{3} << 30);  // sparse: takes no room
  HttpTestClient client(port());
  const std::optional<HttpReply> reply = client.request("HEAD", "/large.bin");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Content-Length"), std::to_string(int64_t{3} << 30));
}

TEST_F(ServerFilesTest, UnchangedDocumentAnswers304WithoutBody) {
  const HttpReply first = Get("/doc.txt");
  HttpReply reply = Get("/doc.txt", "If-Modified-Since: " + first.header("Last-Modified") + "\r\n");
  EXPECT_EQ(reply.status, 304);
  EXPECT_EQ(reply.body, "");
  reply = Get("/doc.txt", "If-None-Match: " + first.header("ETag") + "\r\n");
  EXPECT_EQ(reply.status, 304);
  reply = Get("/doc.txt", "If-None-Match: \"other\"\r\n");
  EXPECT_EQ(reply.status, 200);
  reply = Get("/doc.txt", "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n");
  EXPECT_EQ(reply.status, 200);
}

TEST_F(ServerFilesTest, ByteRangesAreAnswered) {
  struct Row {
    const char* name;
    const char* range;
    int status;
    const char* body;
    const char* contentRange;
  };
  const Row rows[] = {
      {"first bytes", "bytes=0-3", 206, "0123", "bytes 0-3/16"},
      {"open end", "bytes=10-", 206, "abcdef", "bytes 10-15/16"},
      {"suffix", "bytes=-2", 206, "ef", "bytes 14-15/16"},
      {"past the end is cut", "bytes=12-99", 206, "cdef", "bytes 12-15/16"},
      {"unsatisfiable", "bytes=16-20", 416, "", "bytes */16"},
      {"several ranges give all", "bytes=0-1,4-5", 200, "0123456789abcdef", ""},
      {"malformed gives all", "lines=1-2", 200, "0123456789abcdef", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HttpReply reply = Get("/doc.txt", std::string("Range: ") + row.range + "\r\n");
    EXPECT_EQ(reply.status, row.status);
    EXPECT_EQ(reply.body, row.body);
    EXPECT_EQ(reply.header("Content-Range"), row.contentRange);
  }
}

TEST_F(ServerFilesTest, ChangedDocumentDropsTheRangeOfIfRange) {
  const HttpReply reply = Get("/doc.txt", "Range: bytes=0-3\r\nIf-Range: \"stale\"\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "0123456789abcdef");
  const std::string etag = Get("/doc.txt").header("ETag");
  EXPECT_EQ(Get("/doc.txt", "Range: bytes=0-3\r\nIf-Range: " + etag + "\r\n").status, 206);
}

TEST_F(ServerFilesTest, AliasMapsItsPrefixToItsDirectory) {
  EXPECT_EQ(Get("/docs/a.txt").body, "aliased");
  EXPECT_EQ(Get("/DOCS/a.txt").body, "aliased");  // prefixes ignore case
  EXPECT_EQ(Get("/docs/doc.txt").status, 404);
}

TEST_F(ServerFilesTest, DirectoryGetsItsIndexOrARedirect) {
  EXPECT_EQ(Get("/sub/").body, "<p>index</p>");
  const HttpReply reply = Get("/sub?x=1");
  EXPECT_EQ(reply.status, 301);
  EXPECT_EQ(reply.header("Location"), "/sub/?x=1");
  EXPECT_EQ(Get("/").status, 404);  // no index in the root
}

TEST_F(ServerFilesTest, MethodsOtherThanGetAndHeadAreRefused) {
  HttpTestClient client(port());
  std::optional<HttpReply> reply = client.request("DELETE", "/doc.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 405);
  EXPECT_EQ(reply->header("Allow"), "GET, HEAD");
  reply = client.request("BREW", "/doc.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 501);
}

TEST_F(ServerFilesTest, ScriptPageIsRendered) {
  const HttpReply reply = Get("/page.esp?name=Ann", "X-Test: <b>\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "Hi Ann, &lt;b&gt;!");
}

}  // namespace
