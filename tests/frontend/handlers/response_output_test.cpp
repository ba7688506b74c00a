// A Tav's own output through the host's test requests: which calls each output
// setting allows, what reaches the wire, redirects and refused header texts.
#include "frontend/handlers/response_output.h"

#include <string>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_status.h"
#include "frontend/handlers/request_fixture.h"

namespace {

// The three switches go to the ResponseOutput constructor in this order. The tests vary nothing
// else between settings.
struct Settings {
  bool autoOutput;
  bool buffered;
  bool headerMode;
};
// Header calls succeed here although writeOutput and flushByOutputMode are refused, so the two
// kinds of call have to be checked separately.
constexpr Settings kAutomatic{true, true, true};
constexpr Settings kBufferedHeaders{false, true, true};
// Written bytes still wait for a flush, but header calls are refused: the Tav has to write its own
// status line and header block.
constexpr Settings kBufferedHeaderless{false, true, false};
constexpr Settings kUnbuffered{false, false, false};

class ResponseOutputTest : public RequestFixture {
 protected:
  // Builds a new request and a new output object on each call, so nothing sent or set earlier
  // leaks into the next case. The returned reference is good only until the next call, which
  // replaces output_.
  tarvel::ResponseOutput& Output(Settings settings) {
    MakeRequest("GET", "/svc/run");
    output_ = std::make_unique<tarvel::ResponseOutput>(settings.autoOutput, settings.buffered,
                                                       settings.headerMode);
    output_->setRequest(request());
    return *output_;
  }
  // Takes what follows the first blank line; the 4 skips "\r\n\r\n". Call it only once a complete
  // header block has been sent.
  std::string Body() const { return sent().substr(sent().find("\r\n\r\n") + 4); }

  std::unique_ptr<tarvel::ResponseOutput> output_;
  // Shared by all calls within one test, so a code set by one call is still there for the next
  // unless the test resets it.
  hj::brx::StatusChain status_;
};

// Crosses every row with each of the four header calls, 24 cases in all, because the settings and
// the bytes already sent must decide the code, not which call is made.
TEST_F(ResponseOutputTest, HeaderSideCodesTable) {
  enum class Before { kNothing, kSocketByte, kHeaderlessFlush, kBufferedByte };
  struct Row {
    const char* name;
    Settings settings;
    Before before;
    int32_t code;
  };
  // The second buffered row and the last one write the same single byte; only the flush differs.
  // Headers stay open while that byte is in the buffer and are refused once it has left.
  const Row rows[] = {
      {"automatic output with header mode", kAutomatic, Before::kNothing, 0},
      {"buffered with headers", kBufferedHeaders, Before::kNothing, 0},
      {"buffered bytes are not sent yet", kBufferedHeaders, Before::kBufferedByte, 0},
      {"without header mode", kBufferedHeaderless, Before::kNothing, tarvel::kStatusNoHeaderMode},
      {"unbuffered", kUnbuffered, Before::kNothing, tarvel::kStatusNoHeaderMode},
      {"after a flush of bytes", kBufferedHeaders, Before::kSocketByte,
       tarvel::kWarningHeadersSent},
  };
  using Call = void (*)(tarvel::ResponseOutput&, hj::brx::StatusChain&);
  // Lambdas without captures convert to plain function pointers, which lets calls with different
  // parameters share one table.
  const Call calls[] = {
      [](tarvel::ResponseOutput& o, hj::brx::StatusChain& s) { o.setHTTPHeader("X-Test: 1", s); },
      [](tarvel::ResponseOutput& o, hj::brx::StatusChain& s) {
        o.setHTTPResponseMimeType("text/csv", s);
      },
      [](tarvel::ResponseOutput& o, hj::brx::StatusChain& s) { o.setHTTPResponseCode(201, s); },
      [](tarvel::ResponseOutput& o, hj::brx::StatusChain& s) {
        o.setHTTPRedirect(302, "/x", 2, s);
      },
  };
  for (const Row& row : rows) {
    for (size_t call = 0; call < std::size(calls); ++call) {
      SCOPED_TRACE(std::string(row.name) + ", call " + std::to_string(call));
      // A fresh request per call is needed: headers set by one call must not affect how the next
      // is judged.
      tarvel::ResponseOutput& output = Output(row.settings);
      hj::brx::StatusChain status;
      if (row.before == Before::kBufferedByte) output.writeOutputToBuffer("x", 1, status);
      if (row.before == Before::kSocketByte) {
        output.writeOutputToBuffer("x", 1, status);
        output.flushOutput(status);
      }
      // Makes sure the preparing write and flush left no code behind; otherwise row.code could be
      // matched or missed because of them.
      ASSERT_EQ(status.code, 0);
      calls[call](output, status);
      EXPECT_EQ(status.code, row.code);
    }
  }
}

TEST_F(ResponseOutputTest, HeaderlessFlushSuppressesHeadersForGood) {
  tarvel::ResponseOutput& output = Output(kBufferedHeaderless);
  // The length is 15 for the status line, 4 for the two line ends and 3 for "raw", so 22 without
  // the terminator.
  output.writeOutput("HTTP/1.0 200 OK\r\n\r\nraw", 22, status_);
  output.flushOutput(status_);
  EXPECT_EQ(status_.code, 0);
  EXPECT_EQ(sent(), "HTTP/1.0 200 OK\r\n\r\nraw");
  // The flag keeps the host from putting a header block of its own in front of bytes that already
  // are the answer.
  EXPECT_NE(request()->getFlags() & MA_REQ_NO_HEADERS, 0);
}

TEST_F(ResponseOutputTest, OutputCallsAndArguments) {
  struct Row {
    const char* name;
    Settings settings;
    const char* data;
    uint32_t length;
    int32_t code;
  };
  // In the oversized rows data points to a single character, so the refusal has to come before
  // anything is read. As a signed 32-bit length, 0x80000000 would be negative and 0xFFFFFFFF would
  // be -1.
  const Row rows[] = {
      {"automatic output", kAutomatic, "x", 1, tarvel::kStatusAutomaticOutput},
      {"zero bytes", kBufferedHeaders, "x", 0, tarvel::kWarningMissingArgument},
      {"no data", kUnbuffered, nullptr, 3, tarvel::kWarningMissingArgument},
      {"buffered", kBufferedHeaders, "abc", 3, 0},
      // Refused whole rather than cut to what a signed length holds.
      {"buffered past 2^31-1 bytes", kBufferedHeaders, "x", 0x80000000u,
       tarvel::kStatusAllocationFailure},
      {"unbuffered past 2^31-1 bytes", kUnbuffered, "x", 0xFFFFFFFFu,
       tarvel::kStatusAllocationFailure},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hj::brx::StatusChain status;
    Output(row.settings).writeOutput(row.data, row.length, status);
    EXPECT_EQ(status.code, row.code);
    // A refused write must have no partial effect: nothing waits in the buffer and nothing has
    // gone to the socket.
    if (row.code != 0) {
      EXPECT_EQ(request()->getDynBuf()->buf.getLength(), 0);
      EXPECT_EQ(request()->getBytesWritten(), 0);
    }
  }
  hj::brx::StatusChain status;
  Output(kAutomatic).flushByOutputMode(status);
  EXPECT_EQ(status.code, tarvel::kStatusAutomaticOutput);
}

TEST_F(ResponseOutputTest, SocketOutputLeavesTheBufferAtOnce) {
  tarvel::ResponseOutput& output = Output(kUnbuffered);
  const std::string block(10000, 'z');
  // Checked after each of the 20 writes, since a buffer emptied only now and then could still be
  // empty at the end. The total must be exactly 200000 bytes, which also shows that no header
  // block was added.
  for (int i = 0; i < 20; ++i) {
    output.writeOutput(block.data(), static_cast<uint32_t>(block.size()), status_);
    ASSERT_EQ(request()->getDynBuf()->buf.getLength(), 0);
  }
  EXPECT_EQ(status_.code, 0);
  EXPECT_EQ(sent().size(), 20 * block.size());
}

// Covers both forms of line break, "\r\n" in a header and a lone "\n" in a MIME type. Either would
// let one text start a second header line.
TEST_F(ResponseOutputTest, HeaderTextsWithLineBreaksAreRefused) {
  tarvel::ResponseOutput& output = Output(kBufferedHeaders);
  output.setHTTPHeader("X-Ok: 1\r\nSet-Cookie: stolen=1", status_);
  EXPECT_EQ(status_.code, tarvel::kWarningMissingArgument);
  // Without this reset the second check would pass on the code left by the first call.
  status_.SetCode(0);
  output.setHTTPResponseMimeType("text/html\nX-Evil: 1", status_);
  EXPECT_EQ(status_.code, tarvel::kWarningMissingArgument);
  // The answer is sent before searching, so the test proves that the refused texts never reach the
  // wire, not just that a code was set.
  output.finishOutput(true);
  EXPECT_EQ(sent().find("stolen"), std::string::npos);
  EXPECT_EQ(sent().find("X-Evil"), std::string::npos);
}

TEST_F(ResponseOutputTest, RedirectOfALongUrlIsEscapedWhole) {
  tarvel::ResponseOutput& output = Output(kBufferedHeaders);
  // Each space grows to three bytes, so 3011 characters become 8 + 9000 + 3 = 9011. The "?" and
  // "=" stay as they are, and the closing "end" shows that the tail was not cut off.
  const std::string url = "/next?q=" + std::string(3000, ' ') + "end";
  output.setHTTPRedirect(302, url.data(), static_cast<uint32_t>(url.size()), status_);
  output.finishOutput(true);
  EXPECT_EQ(status_.code, 0);
  std::string escaped = "/next?q=";
  for (int i = 0; i < 3000; ++i) escaped += "%20";
  EXPECT_NE(sent().find("Location: " + escaped + "end\r\n"), std::string::npos);
  EXPECT_EQ(sent().compare(0, 12, "HTTP/1.1 302"), 0);
}

// Only 200 to 599 end an answer; an interim 1xx or any other code answers 500.
TEST_F(ResponseOutputTest, ResponseCodeReachesTheStatusLine) {
  // The rows sit on both sides of each limit: 199 and 200, 599 and 600. 0x80000000 would turn
  // negative as a signed int and must be replaced as well.
  const struct {
    uint32_t code;
    const char* statusLine;
  } rows[] = {
      {418, "HTTP/1.1 418"}, {200, "HTTP/1.1 200"}, {599, "HTTP/1.1 599"},
      {100, "HTTP/1.1 500"}, {101, "HTTP/1.1 500"}, {199, "HTTP/1.1 500"},
      {0, "HTTP/1.1 500"},   {600, "HTTP/1.1 500"}, {0x80000000u, "HTTP/1.1 500"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    tarvel::ResponseOutput& output = Output(kBufferedHeaders);
    hj::brx::StatusChain status;
    output.setHTTPResponseCode(row.code, status);
    EXPECT_EQ(status.code, 0);
    // Skipping the 9 characters of "HTTP/1.1 " leaves the number for stoi. For code 100 it reads
    // 500, so the replacement is already made when the code is set, with no error in the status.
    EXPECT_EQ(request()->getResponseCode(), std::stoi(row.statusLine + 9));
    output.writeOutput("tea", 3, status);
    output.finishOutput(true);
    EXPECT_EQ(sent().compare(0, 12, row.statusLine), 0) << sent();
    // The Tav's body is kept even when its code was replaced by 500.
    EXPECT_EQ(Body(), "tea");
  }
}

// Nothing of the Tav's own: the web server's plain answer, not zero bytes.
TEST_F(ResponseOutputTest, HeaderlessTavThatWritesNothingGetsThePlainAnswer) {
  for (Settings settings : {kBufferedHeaderless, kUnbuffered}) {
    tarvel::ResponseOutput& output = Output(settings);
    hj::brx::StatusChain status;
    // Flushing with nothing written must not count as the Tav's own output; if it did, headers
    // would be suppressed and the client would get no answer at all.
    output.flushOutput(status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(sent(), "");
    output.finishOutput(true);
    EXPECT_EQ(sent().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << sent();
    EXPECT_NE(sent().find("Content-Length: 0\r\n"), std::string::npos) << sent();
    EXPECT_EQ(request()->getFlags() & MA_REQ_NO_HEADERS, MA_REQ_NO_HEADERS)
        << "set once the headers went out";
  }
}

// No explicit flush here: finishOutput has to send the buffered bytes itself. Comparing the whole
// stream shows that nothing was put before or after them.
TEST_F(ResponseOutputTest, HeaderlessBufferedTavWritesTheWholeAnswer) {
  tarvel::ResponseOutput& output = Output(kBufferedHeaderless);
  const std::string own = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  output.writeOutput(own.data(), static_cast<uint32_t>(own.size()), status_);
  output.finishOutput(true);
  EXPECT_EQ(sent(), own);
}

}  // namespace
