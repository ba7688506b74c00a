// The multipart parser on its own: one body cut at every position and read in
// every chunk size gives the same parts; malformed bodies are refused.
#include "execution/engine_bridge/execution_status.h"
#include "frontend/handlers/multipart_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/common/frontend_status.h"
#include "frontend/handlers/multipart_body.h"

namespace {

// Records what the parser finds, one MultipartPart per field or file.
class RecordingSink : public tarvel::MultipartSink {
 public:
  void OnField(const std::string& name, const std::string& value, hj::brx::StatusChain&) override {
    parts.push_back({name, "", "", value});
  }
  // Adds the part with an empty type and no data; the calls that follow for this file fill in that
  // last entry.
  void OnFileBegin(const std::string& field, const std::string& clientFileName,
                   hj::brx::StatusChain&) override {
    parts.push_back({field, clientFileName, "", ""});
    open = true;
  }
  void OnFileContentType(const std::string& contentType, hj::brx::StatusChain&) override {
    parts.back().contentType = contentType;
  }
  void OnFileData(const char* data, size_t length, hj::brx::StatusChain&) override {
    // Data may arrive only between the begin and the end of a file.
    ASSERT_TRUE(open);
    parts.back().data.append(data, length);
  }
  void OnFileEnd(hj::brx::StatusChain&) override { open = false; }

  // Holds fields and files in the order in which the parser reports them, which is why they can be
  // compared with the sent parts by index.
  std::vector<MultipartPart> parts;
  bool open = false;
};

struct ParseResult {
  std::vector<MultipartPart> parts;
  bool complete = false;
  int32_t code = 0;
};

// Feeds the body in one piece more than there are cuts. The cuts are offsets from the start of the
// body, ascending and no larger than its size. All pieces share one parser and one status, so the
// result shows the state after the last piece.
ParseResult ParseInPieces(const std::string& body, const std::vector<size_t>& cuts,
                          const std::string& boundary = kTestBoundary) {
  RecordingSink sink;
  tarvel::MultipartParser parser(boundary, 1 << 20, sink);
  hj::brx::StatusChain status;
  size_t from = 0;
  for (size_t cut : cuts) {
    parser.Feed(body.data() + from, cut - from, status);
    from = cut;
  }
  parser.Feed(body.data() + from, body.size() - from, status);
  return {sink.parts, parser.complete(), status.code};
}

// Cuts at every multiple of the chunk size: 10 bytes in chunks of 4 are cut at 4 and 8, giving
// pieces of 4, 4 and 2. The chunk size must be at least 1, or the loop would not end.
ParseResult ParseInChunks(const std::string& body, size_t chunk) {
  std::vector<size_t> cuts;
  for (size_t at = chunk; at < body.size(); at += chunk) cuts.push_back(at);
  return ParseInPieces(body, cuts);
}

// A failed ASSERT leaves only this function, so callers that loop check HasFatalFailure
// themselves.
void ExpectParts(const ParseResult& result, const std::vector<MultipartPart>& expected) {
  ASSERT_EQ(result.code, 0);
  ASSERT_TRUE(result.complete);
  ASSERT_EQ(result.parts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.parts[i].field, expected[i].field);
    EXPECT_EQ(result.parts[i].fileName, expected[i].fileName);
    EXPECT_EQ(result.parts[i].contentType, expected[i].contentType);
    EXPECT_EQ(result.parts[i].data, expected[i].data) << expected[i].field;
  }
}

TEST(MultipartParserTest, OneBodyCutAtEveryPositionGivesTheSameParts) {
  const std::string body = MultipartBody(TestParts());
  // Both ends are included: a cut at 0 or at the body's size makes one of the two pieces empty,
  // which must change nothing.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    ExpectParts(ParseInPieces(body, {cut}), TestParts());
    if (HasFatalFailure()) return;
  }
}

TEST(MultipartParserTest, EveryChunkSizeGivesTheSameParts) {
  const std::string body = MultipartBody(TestParts());
  // The small sizes split each delimiter and header line many times; the largest exceed the body,
  // which then arrives whole.
  for (size_t chunk = 1; chunk <= 4096; ++chunk) {
    SCOPED_TRACE(chunk);
    ExpectParts(ParseInChunks(body, chunk), TestParts());
    if (HasFatalFailure()) return;
  }
}

TEST(MultipartParserTest, FileWithEmptyNameIsSkippedAndEmptyValuesKept) {
  const std::vector<MultipartPart> parts = {{"empty", "", "", ""}, {"picked", "", "", "x"}};
  std::string body = MultipartBody(parts);
  // A part with filename="" is what a form sends for a file input left blank. Its content must not
  // be recorded, and the parts after it must still be found.
  const std::string skipped =
      "--" + kTestBoundary +
      "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nignored\r\n";
  body.insert(0, skipped);
  ExpectParts(ParseInPieces(body, {}), parts);
}

TEST(MultipartParserTest, MalformedBodiesAreRefused) {
  struct Row {
    const char* name;
    std::string body;
    int32_t code;
  };
  const std::string line = "--" + kTestBoundary + "\r\n";
  const Row rows[] = {
      {"preamble instead of a boundary", "hello\r\n" + MultipartBody(TestParts()),
       tarvel::kStatusMalformedMultipart},
      {"filename before name",
       line + "Content-Disposition: form-data; filename=\"a\"; name=\"f\"\r\n\r\nx\r\n",
       tarvel::kStatusMalformedMultipart},
      {"other boundary", MultipartBody(TestParts(), "other"), tarvel::kStatusMalformedMultipart},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseInPieces(row.body, {}).code, row.code);
  }
}

TEST(MultipartParserTest, TruncatedBodyIsNotComplete) {
  const std::string body = MultipartBody(TestParts());
  // The closing line is 30 bytes long: two dashes, the 24 characters of the boundary, two dashes
  // and CR LF. Without its last 10 bytes the body ends inside the boundary. The parser reports no
  // error for this; its caller has to ask complete().
  const ParseResult result = ParseInPieces(body.substr(0, body.size() - 10), {});
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(result.complete);
}

TEST(MultipartParserTest, LineLongerThanTheBufferIsRefused) {
  RecordingSink sink;
  tarvel::MultipartParser parser(kTestBoundary, 64, sink);
  hj::brx::StatusChain status;
  // 100 bytes without a line end cannot fit the buffer of 64, so the parser has to give up before
  // it knows what the line is.
  const std::string longLine(100, 'a');
  parser.Feed(longLine.data(), longLine.size(), status);
  EXPECT_EQ(status.code, tarvel::kStatusUploadBufferFull);
}

// A quoted value keeps its spaces and semicolons, an unquoted one ends at the semicolon, and the
// parameter's name is matched in any case. A missing boundary and an empty one both give an empty
// string.
TEST(MultipartParserTest, BoundaryParameterTable) {
  struct Row {
    const char* parameters;
    const char* boundary;
  };
  const Row rows[] = {
      {" boundary=abc", "abc"},
      {" boundary=\"a b;c\"", "a b;c"},
      {" boundary=abc; charset=utf-8", "abc"},
      {" charset=utf-8; BOUNDARY=xyz", "xyz"},
      {" boundary=", ""},
      {" charset=utf-8", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parameters);
    EXPECT_EQ(tarvel::MultipartParser::BoundaryParameter(row.parameters), row.boundary);
  }
}

}  // namespace
