// The host's file handler: documents, conditional requests, ranges, aliases,
// directory index, script pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/http_test_client.h"
#include "server_fixture.h"

namespace {

// Checks file serving end to end: requests go over real connections to a running server, and
// status, headers and body are compared. SetUp writes the documents before it starts the server,
// whose extra line maps /docs/ to a directory outside the document root. Tests add more files
// while the server runs, as WriteFile puts them in the same scratch directory. The table-driven
// tests name the current row in a trace, so that a failure shows which case broke.
class ServerFilesTest : public ServerFixture {
 protected:
  void SetUp() override {
    // Comes first because it makes the www directory that StartServer's configuration names as
    // document root.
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
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(reply.header("ETag").empty());
  EXPECT_FALSE(reply.header("Last-Modified").empty());
}

TEST_F(ServerFilesTest, MissingDocumentAnswers404) {
  EXPECT_EQ(Get("/nothing.txt").status, 404);
  // A path that goes on below a regular file counts as missing too, not as a server error.
  EXPECT_EQ(Get("/doc.txt/more").status, 404);
}

TEST_F(ServerFilesTest, DocumentPastTwoGigabytesIsSentWhole) {
  const std::string path = WriteFile("www/large.bin", "");
  std::filesystem::resize_file(path, int64_t{3} << 30);  // sparse: takes no room
  HttpTestClient client(port());
  // HEAD lets the length be checked without moving 3 GiB. The size, 3221225472, is above
  // 2147483647, so a length held in a signed 32-bit integer would come out wrong.
  const std::optional<HttpReply> reply = client.request("HEAD", "/large.bin");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Content-Length"), std::to_string(int64_t{3} << 30));
}

TEST_F(ServerFilesTest, LargeDocumentAndItsRangesArriveWhole) {
  std::string content(3 << 20, '\0');
  // Since 7919 % 26 is 15, the letters step by 15 places: a, p, e, t and so on, repeating after 26
  // bytes. A block that is lost or shifted by other than a multiple of 26 therefore shows in the
  // comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7919) % 26);
  WriteFile("www/large.txt", content);
  EXPECT_EQ(Get("/large.txt").body, content);
  const HttpReply range = Get("/large.txt", "Range: bytes=100000-2200000\r\n");
  EXPECT_EQ(range.status, 206);
  // Both ends of a range are included, so the length is 2200000 - 100000 + 1 = 2100001.
  EXPECT_EQ(range.body, content.substr(100000, 2100001));
}

TEST_F(ServerFilesTest, ClientsLeavingMidDownloadLeaveTheServerRunning) {
  WriteFile("www/huge.bin", std::string(32 << 20, 'x'));
  WriteFile("www/small.txt", "small");
  for (int round = 0; round < 5; ++round) {
    HttpTestClient client(port());
    ASSERT_TRUE(client.send(RequestText("GET", "/huge.bin")));
    // Waiting for the first part of the answer makes sure the server is already sending when the
    // client goes.
    ASSERT_TRUE(client.receive(true).has_value());
  }  // closed with most of the answer unread: the server's next send meets a reset
  EXPECT_EQ(Get("/small.txt").body, "small");
}

// Header lines with the document's validators in place of ETAG and DATE.
std::string WithValidators(std::string lines, const HttpReply& current) {
  for (const auto& [name, value] :
       {std::pair<std::string, std::string>{"ETAG", current.header("ETag")},
        {"DATE", current.header("Last-Modified")}}) {
    // Replaces every occurrence, searching again from the start each time. The loop ends only if
    // the value put in does not itself contain the placeholder.
    for (size_t at = lines.find(name); at != std::string::npos; at = lines.find(name))
      lines.replace(at, name.size(), value);
  }
  return lines;
}

TEST_F(ServerFilesTest, ConditionalRequestsAnswerByTheirValidators) {
  struct Row {
    const char* name;
    const char* headers;
    int status;
    const char* body;
  };
  const char* const whole = "0123456789abcdef";
  // If-None-Match decides over the date when both are sent. A failed If-Range does not refuse the
  // request but drops the range, so the whole document comes with 200. It needs a strong match:
  // the current tag with W/ in front no longer counts.
  const Row rows[] = {
      {"unchanged since", "If-Modified-Since: DATE\r\n", 304, ""},
      {"matching tag", "If-None-Match: ETAG\r\n", 304, ""},
      {"other tag", "If-None-Match: \"other\"\r\n", 200, whole},
      {"changed since", "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200, whole},
      {"unparseable date", "If-Modified-Since: yesterday\r\n", 200, whole},
      {"future date", "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n", 200, whole},
      {"other tag wins over the date", "If-None-Match: \"other\"\r\nIf-Modified-Since: DATE\r\n",
       200, whole},
      {"range with matching tag", "Range: bytes=0-3\r\nIf-None-Match: ETAG\r\n", 304, ""},
      {"range with other tag", "Range: bytes=0-3\r\nIf-None-Match: \"other\"\r\n", 206, "0123"},
      {"range changed since",
       "Range: bytes=0-3\r\nIf-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 206, "0123"},
      {"range if the tag", "Range: bytes=0-3\r\nIf-Range: ETAG\r\n", 206, "0123"},
      {"range if a stale tag", "Range: bytes=0-3\r\nIf-Range: \"stale\"\r\n", 200, whole},
      {"range if a weak tag", "Range: bytes=0-3\r\nIf-Range: W/ETAG\r\n", 200, whole},
      {"range if the date", "Range: bytes=0-3\r\nIf-Range: DATE\r\n", 206, "0123"},
      {"range if an old date", "Range: bytes=0-3\r\nIf-Range: Thu, 01 Jan 1970 00:00:00 GMT\r\n",
       200, whole},
  };
  // The tag and date depend on the file just written, so they are taken from a live answer. One
  // answer serves all rows because the document does not change between them.
  const HttpReply current = Get("/doc.txt");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HttpReply reply = Get("/doc.txt", WithValidators(row.headers, current));
    EXPECT_EQ(reply.status, row.status);
    EXPECT_EQ(reply.body, row.body);
  }
}

TEST_F(ServerFilesTest, ByteRangesAreAnswered) {
  struct Row {
    const char* name;
    const char* range;
    int status;
    const char* body;
    const char* contentRange;
  };
  // The document has 16 bytes, at positions 0 to 15. The suffix -2 thus starts at 16 - 2 = 14,
  // 12-99 is cut to 12-15, and a start of 16 is the first that cannot be satisfied. The last two
  // rows ignore the header and expect no Content-Range value.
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

TEST_F(ServerFilesTest, AliasMapsItsPrefixToItsDirectory) {
  EXPECT_EQ(Get("/docs/a.txt").body, "aliased");
  EXPECT_EQ(Get("/DOCS/a.txt").body, "aliased");  // prefixes ignore case
  // doc.txt exists in the document root but not in the alias's directory, so a 404 shows that
  // there is no falling back from one to the other.
  EXPECT_EQ(Get("/docs/doc.txt").status, 404);
}

TEST_F(ServerFilesTest, DirectoryGetsItsIndexOrARedirect) {
  EXPECT_EQ(Get("/sub/").body, "<p>index</p>");
  EXPECT_EQ(Get("/").status, 404);  // no index in the root
}

TEST_F(ServerFilesTest, DirectoryRedirectStaysOnThisHost) {
  // The space and percent sign in the name make the server encode the decoded path again for the
  // Location.
  WriteFile("www/a b%/index.html", "spaced");
  struct Row {
    const char* target;
    const char* location;
  };
  // The Location must be a path with a single leading slash, as a client reads "//name" as another
  // host. In "//evil.example/..//sub?q" the ".." cancels the first segment and the doubled slash
  // collapses, giving "/sub/?q". The added slash goes before the query.
  const Row rows[] = {
      {"/sub?x=1", "/sub/?x=1"},
      {"//evil.example/../sub", "/sub/"},
      {"//evil.example/..//sub?q", "/sub/?q"},
      {"http://evil.example/sub", "/sub/"},
      {"/x/..//sub", "/sub/"},
      {"/a%20b%25", "/a%20b%25/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const HttpReply reply = Get(row.target);
    EXPECT_EQ(reply.status, 301);
    EXPECT_EQ(reply.header("Location"), row.location);
  }
}

TEST_F(ServerFilesTest, DocumentThatCannotBeOpenedIsNotReportedMissing) {
  // The link points to itself, so opening it fails with a loop error although the name exists;
  // hence 500 and not 404.
  std::filesystem::create_symlink("loop.txt", dir() + "/www/loop.txt");
  EXPECT_EQ(Get("/loop.txt").status, 500);
  // Out of descriptors: only the client's socket and the server's end of it fit.
  std::vector<int> filler;
  // The server runs in this process and shares its descriptor limit, so filling the table here
  // starves the server as well.
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  for (int i = 0; i < 2 && !filler.empty(); ++i) {
    close(filler.back());
    filler.pop_back();
  }
  const HttpReply reply = Get("/doc.txt");
  // Closed before the checks, so that the last request finds descriptors again and shows that the
  // server recovered.
  for (const int fd : filler) close(fd);
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(Get("/doc.txt").status, 200);
}

TEST_F(ServerFilesTest, MethodsOtherThanGetAndHeadAreRefused) {
  HttpTestClient client(port());
  std::optional<HttpReply> reply = client.request("DELETE", "/doc.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 405);
  EXPECT_EQ(reply->header("Allow"), "GET, HEAD");
  // A method the server does not know gets 501, while DELETE, known but not offered for a
  // document, gets 405 with the Allow list.
  reply = client.request("BREW", "/doc.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 501);
}

TEST_F(ServerFilesTest, ScriptPageIsRendered) {
  // The name comes from the query and X_TEST from the X-Test header. The header value must arrive
  // escaped, since it holds markup.
  const HttpReply reply = Get("/page.esp?name=Ann", "X-Test: <b>\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "Hi Ann, &lt;b&gt;!");
}

}  // namespace
