// Static documents through the host's test requests.
#include "frontend/handlers/static_resource_request_handler.h"

#include <string>

#include "frontend/handlers/request_fixture.h"
#include "support/scratch_directory.h"

namespace {

using hj::support::ScratchDirectory;

// The document holds ten digits, each equal to its own offset, so a range result can be read off
// directly: bytes 2 to 4 are "234".
class StaticResourceTest : public RequestFixture {
 protected:
  void SetUp() override { scratch_.WriteFile(Document(), "0123456789"); }
  std::string Document() const { return scratch_ / "index.html"; }
  // Runs a request for fileName and answers what was sent.
  std::string Serve(const std::string& method, const std::string& fileName,
                    const Fields& fields = {}) {
    MakeRequest(method, "/svc/index.html", fields);
    // The file name is set directly on the request, so it alone picks the document; the URL is the
    // same for each case.
    request()->setFileName(fileName.c_str());
    tarvel::StaticResourceRequestHandler handler(nullptr, 2990);
    // The handler answers 1 for errors and 304 replies too, so tests must tell outcomes apart by
    // the reply text.
    EXPECT_EQ(handler.run(request()), 1);
    return sent();
  }
  // Searching with the leading line break keeps a name from matching inside another header or
  // value. The 4 covers that break and the ": " after the name. Names must match in case, and a
  // missing header gives an empty string.
  static std::string Header(const std::string& reply, const std::string& name) {
    const size_t at = reply.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 4;
    return reply.substr(from, reply.find("\r\n", from) - from);
  }

  ScratchDirectory scratch_;
};

TEST_F(StaticResourceTest, ExistingDocumentIsSent) {
  const std::string reply = Serve("GET", Document());
  EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 200"), 0);
  EXPECT_EQ(reply.substr(reply.size() - 10), "0123456789");
}

// The page shows the requested name, so markup in it must be escaped: the apostrophe arrives as
// "&#39;" and a raw "<b>" must not appear anywhere in the reply.
TEST_F(StaticResourceTest, MissingDocumentAnswers404NamingIt) {
  const std::string reply = Serve("GET", scratch_ / "missing<b>.html");
  EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 404"), 0);
  EXPECT_NE(reply.find("Can&#39;t open: "), std::string::npos) << reply;
  EXPECT_EQ(reply.find("<b>"), std::string::npos);
}

TEST_F(StaticResourceTest, DirectoryAnswers404) {
  EXPECT_EQ(Serve("GET", scratch_.Path()).compare(0, 12, "HTTP/1.1 404"), 0);
}

TEST_F(StaticResourceTest, ConditionalAndRangedRequests) {
  // The tag comes from a real reply, so the test does not depend on how it is formed. An empty one
  // would make the "unchanged" rows meaningless, hence the assertion.
  const std::string etag = Header(Serve("GET", Document()), "ETag");
  ASSERT_FALSE(etag.empty());
  struct Row {
    const char* name;
    Fields fields;
    const char* status;
    const char* body;
  };
  // A range applies only while If-Range names the current document; with another tag the range is
  // dropped and the whole document is sent with 200.
  const Row rows[] = {
      {"unchanged", {{"If-None-Match", etag}}, "304", ""},
      {"changed", {{"If-None-Match", "\"other\""}}, "200", "0123456789"},
      {"range", {{"Range", "bytes=2-4"}}, "206", "234"},
      {"range of an unchanged document",
       {{"Range", "bytes=2-4"}, {"If-Range", etag}},
       "206",
       "234"},
      {"range of a changed document",
       {{"Range", "bytes=2-4"}, {"If-Range", "\"other\""}},
       "200",
       "0123456789"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string reply = Serve("GET", Document(), row.fields);
    // The three status digits follow the 9 characters of "HTTP/1.1 ".
    EXPECT_EQ(reply.substr(9, 3), row.status);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), row.body);
  }
}

TEST_F(StaticResourceTest, BodyIsRefusedWith501) {
  MakeRequest("POST", "/svc/index.html", {}, "data");
  tarvel::StaticResourceRequestHandler handler(nullptr, 2990);
  char data[] = "data";
  // The body is handed over before run, which then answers with the error. The length 4 leaves out
  // the array's terminator.
  handler.postData(request(), data, 4);
  handler.run(request());
  EXPECT_EQ(sent().compare(0, 12, "HTTP/1.1 501"), 0);
  EXPECT_NE(sent().find("POST not implemented for static resource"), std::string::npos);
}

}  // namespace
