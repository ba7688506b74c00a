// The redirect URL escape, byte by byte.
#include "frontend/handlers/escape_http_url.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/common/frontend_status.h"

namespace {

// Checks the URL escape through a helper that sizes the buffer with EscapedUrlCapacity, expects
// status 0 and returns the text up to its terminator. The tests cover single bytes, the longest
// possible output, and calls that must leave the buffer alone.
std::string Escape(const std::string& input) {
  // The '#' filling makes a missing terminator visible as extra characters in the result.
  std::string out(tarvel::EscapedUrlCapacity(static_cast<uint32_t>(input.size())), '#');
  hj::brx::StatusChain status;
  tarvel::EscapeHTTPUrl(input.data(), static_cast<uint32_t>(input.size()), out.data(), status);
  EXPECT_EQ(status.code, 0);
  return out.c_str();
}

TEST(EscapeHttpUrlTest, Table) {
  struct Row {
    std::string input;
    const char* escaped;
  };
  const Row rows[] = {
      {"http://host:8080/a/b?x=1&y=2", "http://host:8080/a/b?x=1&y=2"},
      {"a b", "a%20b"},
      {"\xE9", "%e9"},
      {"\x05", "%05"},
      {"100%", "100%25"},
      {"#frag", "%23frag"},
      {"~tilde", "%7etilde"},
      {"!$=_@AZaz09", "!$=_@AZaz09"},
      {"\"<>;[\\]^`{|}", "%22%3c%3e%3b%5b%5c%5d%5e%60%7b%7c%7d"},
      {"\r\nSet-Cookie: x", "%0d%0aSet-Cookie:%20x"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xFF\x80\x7F", "%ff%80%7f"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(Escape(row.input), row.escaped);
  }
}

TEST(EscapeHttpUrlTest, EveryEscapedByteFillsTheWholeCapacity) {
  // A space becomes three characters, "%20", so 1000 of them give 3000.
  const std::string input(1000, ' ');
  EXPECT_EQ(Escape(input).size(), 3000u);
}

TEST(EscapeHttpUrlTest, MissingArgumentsWarnAndErrorsStopIt) {
  char out[8] = "keep";
  hj::brx::StatusChain status;
  tarvel::EscapeHTTPUrl(nullptr, 3, out, status);
  EXPECT_EQ(status.code, tarvel::kWarningMissingArgument);
  status.SetCode(0);
  tarvel::EscapeHTTPUrl("abc", 0, out, status);
  EXPECT_EQ(status.code, tarvel::kWarningMissingArgument);
  // An error already in the status stops the call, so "keep" survives although the arguments are
  // valid.
  status.SetCode(-1);
  tarvel::EscapeHTTPUrl("abc", 3, out, status);
  EXPECT_STREQ(out, "keep");
}

}  // namespace
