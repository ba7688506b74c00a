/*
 * Runs NormaliseUriPath over a table of paths and compares the returned UriError and, for accepted
 * paths, the text written to the output argument. The rows pin that escapes are decoded a single
 * time, that decoded dots still take part in dot-segment resolution, and that a trailing slash
 * survives. Refused paths are checked by their error code alone.
 */
#include "uri_normaliser.h"

#include <gtest/gtest.h>

namespace webserver {
namespace {

struct Row {
  const char* name;
  // A std::string so that the raw NUL row can pass all four of its bytes; a const char* would end
  // that path at "/a".
  std::string path;
  UriError error;
  // Compared only when error is kNone; the refusing rows hold "" as filler.
  const char* normalised;
};

TEST(UriNormaliserTest, NormalisesOrRefuses) {
  const Row rows[] = {
      {"root", "/", UriError::kNone, "/"},
      {"plain", "/a/b.txt", UriError::kNone, "/a/b.txt"},
      {"trailing slash kept", "/a/b/", UriError::kNone, "/a/b/"},
      {"repeated slashes", "//a///b", UriError::kNone, "/a/b"},
      {"dot segment", "/a/./b", UriError::kNone, "/a/b"},
      {"trailing dot", "/a/.", UriError::kNone, "/a/"},
      {"dot dot", "/a/b/../c", UriError::kNone, "/a/c"},
      {"trailing dot dot", "/a/b/..", UriError::kNone, "/a/"},
      {"back to the root", "/a/..", UriError::kNone, "/"},
      {"three dots are a name", "/a/.../b", UriError::kNone, "/a/.../b"},
      {"dotted names", "/.hidden/a..b", UriError::kNone, "/.hidden/a..b"},
      {"decoded once", "/a%2520b", UriError::kNone, "/a%20b"},
      {"escaped letters", "/%41%62c", UriError::kNone, "/Abc"},
      {"encoded dots resolve", "/a/%2e%2E/b", UriError::kNone, "/b"},
      {"plus stays", "/a+b", UriError::kNone, "/a+b"},
      {"utf-8 bytes", "/caf%C3%A9", UriError::kNone, "/caf\xC3\xA9"},
      {"empty", "", UriError::kNotAbsolute, ""},
      {"relative", "a/b", UriError::kNotAbsolute, ""},
      {"above the root", "/..", UriError::kAboveRoot, ""},
      {"above the root later", "/a/../..", UriError::kAboveRoot, ""},
      {"encoded above the root", "/%2e%2e/etc/passwd", UriError::kAboveRoot, ""},
      {"encoded after a segment", "/a/%2e%2e/%2e%2e/etc", UriError::kAboveRoot, ""},
      {"escaped NUL", "/a%00b", UriError::kControlByte, ""},
      {"raw NUL", std::string("/a\0b", 4), UriError::kControlByte, ""},
      {"escaped newline", "/a%0ab", UriError::kControlByte, ""},
      {"DEL", "/a\x7f", UriError::kControlByte, ""},
      {"encoded slash", "/a%2Fb", UriError::kEncodedSlash, ""},
      {"encoded slash lower", "/a%2fb", UriError::kEncodedSlash, ""},
      {"raw backslash", "/a\\b", UriError::kBackslash, ""},
      {"encoded backslash", "/..%5c..%5cetc", UriError::kBackslash, ""},
      {"short escape", "/a%4", UriError::kBadEscape, ""},
      {"bad escape digit", "/a%zz", UriError::kBadEscape, ""},
      {"lone percent", "/%", UriError::kBadEscape, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts non-empty so that a call which reports kNone without writing, or which appends
    // instead of replacing, fails the comparison: "/" would come out as "stale/".
    std::string out = "stale";
    EXPECT_EQ(NormaliseUriPath(row.path, out), row.error);
    if (row.error == UriError::kNone) {
      EXPECT_EQ(out, row.normalised);
    }
  }
}

}  // namespace
}  // namespace webserver
