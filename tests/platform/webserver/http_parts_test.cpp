// Ranges, dates, status texts, request targets and response heads.
#include <gtest/gtest.h>

#include "document.h"
#include "http_date.h"
#include "http_status.h"
#include "mime_types.h"
#include "request_head.h"
#include "response_head.h"

namespace webserver {
namespace {

TEST(RangeTest, ParsesOneRangeAgainstTheSize) {
  struct Row {
    const char* header;
    RangeResult result;
    int64_t offset;
    int64_t length;
  };
  // The size is 10, so the last offset is 9. A suffix of 3 starts at 10 - 3 = 7, a suffix of 30 is
  // cut to the whole 10 bytes, and 8-100 ends at 9 with length 2. A start at 10 or a suffix of 0
  // has no byte to give and is unsatisfiable. Reversed, multiple, malformed and overflowing
  // ranges, or another unit, are ignored in favour of the whole document.
  const Row rows[] = {
      {"bytes=0-0", RangeResult::kPartial, 0, 1},
      {"bytes=5-", RangeResult::kPartial, 5, 5},
      {"bytes=-3", RangeResult::kPartial, 7, 3},
      {"bytes=-30", RangeResult::kPartial, 0, 10},
      {"bytes=8-100", RangeResult::kPartial, 8, 2},
      {"bytes=10-12", RangeResult::kUnsatisfiable, 0, 0},
      {"bytes=-0", RangeResult::kUnsatisfiable, 0, 0},
      {"bytes=4-2", RangeResult::kWhole, 0, 0},
      {"bytes=1-2,4-5", RangeResult::kWhole, 0, 0},
      {"bytes=a-b", RangeResult::kWhole, 0, 0},
      {"items=1-2", RangeResult::kWhole, 0, 0},
      {"bytes=99999999999999999999-", RangeResult::kWhole, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.header);
    ByteRange range;
    EXPECT_EQ(ParseRange(row.header, 10, range), row.result);
    // The zeros in the other rows are fillers; offset and length are compared for a partial result
    // only.
    if (row.result == RangeResult::kPartial) {
      EXPECT_EQ(range.offset, row.offset);
      EXPECT_EQ(range.length, row.length);
    }
  }
}

TEST(HttpDateTest, FormatsAndParsesTheThreeForms) {
  EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  // One instant in the three forms HTTP knows: the fixed form, the RFC 850 form with a two-digit
  // year (94 must be read as 1994) and the asctime form with its day padded by a blank. Formatting
  // uses the first form only.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    SCOPED_TRACE(text);
    time_t when = 0;
    EXPECT_TRUE(ParseHttpDate(text, when));
    EXPECT_EQ(when, 784111777);
  }
  time_t when = 0;
  EXPECT_FALSE(ParseHttpDate("yesterday", when));
  // Text after a valid date spoils the whole date instead of being ignored.
  EXPECT_FALSE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing", when));
}

TEST(HttpStatusTest, EveryAnswerOfTheHostHasItsText) {
  for (int code :
       {200, 206, 301, 302, 304, 400, 403, 404, 405, 408, 413, 414, 416, 431, 500, 501, 503, 505}) {
    EXPECT_STRNE(HttpReason(code), "Unknown") << code;
  }
  // A code without an entry still gets a printable text, not a null pointer.
  EXPECT_STREQ(HttpReason(299), "Unknown");
  EXPECT_TRUE(IsBodylessStatus(304));
  EXPECT_FALSE(IsBodylessStatus(200));
}

// Only a dot in the last path segment starts an extension: the one in a.dir belongs to a
// directory, so noext falls back to the general binary type.
TEST(MimeTypesTest, ByExtensionIgnoringCase) {
  EXPECT_STREQ(MimeTypeForPath("/a/b.HTML"), "text/html");
  EXPECT_STREQ(MimeTypeForPath("/a/b.json"), "application/json");
  EXPECT_STREQ(MimeTypeForPath("/a.dir/noext"), "application/octet-stream");
}

// The charset is added after comparing the whole type without regard to case, so text/htmlx does
// not pass as text/html. The caller's spelling is kept, and text/csv shows that not each text type
// gets a charset.
TEST(MimeTypesTest, TextTypesSayTheyAreUtf8) {
  const struct {
    const char* mimeType;
    const char* contentType;
  } rows[] = {
      {"text/html", "text/html; charset=utf-8"},
      {"text/plain", "text/plain; charset=utf-8"},
      {"text/xml", "text/xml; charset=utf-8"},
      {"Text/HTML", "Text/HTML; charset=utf-8"},
      {"text/html; charset=iso-8859-1",
       "text/html; charset=iso-8859-1"},  // the handler's own stays
      {"text/csv", "text/csv"},
      {"application/json", "application/json"},
      {"text/htmlx", "text/htmlx"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ContentTypeValue(row.mimeType), row.contentType) << row.mimeType;
}

TEST(RequestHeadTest, TargetFormsGiveTheirPathAndQuery) {
  struct Row {
    const char* target;
    const char* path;
    const char* query;
  };
  const Row rows[] = {
      {"/a/b?x=1", "/a/b", "x=1"},      {"http://other/a?x=1", "/a", "x=1"},
      {"http://other?x=1", "/", "x=1"}, {"HTTPS://other:8080", "/", ""},
      {"http://other:8080/?", "/", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    RequestHead head;
    ASSERT_TRUE(head.setTarget(row.target));
    EXPECT_EQ(head.path, row.path);
    EXPECT_EQ(head.query, row.query);
  }
}

TEST(ResponseHeadTest, FramingAndConnectionFields) {
  ResponseHeadFields fields;
  fields.code = 200;
  fields.mimeType = "text/plain";
  fields.contentLength = 3;
  fields.extra = {{"X-A", "1"}, {"Server", "mine"}};
  std::string head = FormatResponseHead(fields);
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(head.find("Content-Length: 3\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Server: hjwebserver"), std::string::npos);  // the handler's own replaces it
  // HTTP/1.1 keeps connections open by default, so nothing needs to be said.
  EXPECT_EQ(head.find("Connection:"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

  // Version 10 stands for HTTP/1.0. When closing the connection ends the body, the length is left
  // out even though contentLength still holds 3.
  fields.version = 10;
  fields.framing = Framing::kClose;
  head = FormatResponseHead(fields);
  EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Content-Length"), std::string::npos);

  // An HTTP/1.0 client expects a close unless told otherwise, so keeping the connection must be
  // spelled out.
  fields.framing = Framing::kLength;
  head = FormatResponseHead(fields);
  EXPECT_NE(head.find("Connection: keep-alive\r\n"), std::string::npos);

  // A 304 has no body, so the type is left out although mimeType is still set.
  fields.code = 304;
  fields.framing = Framing::kNone;
  head = FormatResponseHead(fields);
  EXPECT_EQ(head.find("Content-Type"), std::string::npos);
}

}  // namespace
}  // namespace webserver
