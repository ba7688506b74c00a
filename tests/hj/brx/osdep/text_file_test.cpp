/*
 * Checks how TextFile splits a file's bytes into lines, which paths and modes it refuses, and that
 * mode 2 empties an existing file. Each case writes its bytes into a scratch directory and reads
 * them back through ReadLine. An empty string marks the end there, because a blank line still
 * comes back as "\n".
 */
#include "hj/brx/osdep/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hj/brx/osdep/os_exception.h"
#include "support/scratch_directory.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

TEST(TextFileTest, ReadLineTable) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // up to and including the first empty result
  };
  const Row rows[] = {
      {"last line without a line feed gets one", "a\nb", {"a\n", "b\n", ""}},
      {"empty file", "", {"\n", ""}},
      {"final line feed yields one more line", "a\n", {"a\n", "\n", ""}},
      {"CR LF reads as LF", "a\r\nb\r\n", {"a\n", "b\n", "\n", ""}},
      {"CR LF without a final line feed", "a\r\nb", {"a\n", "b\n", ""}},
      {"a lone CR is kept", "a\rb\n", {"a\rb\n", "\n", ""}},
      {"a CR at the end is kept", "a\r", {"a\r\n", ""}},
      {"CR CR LF keeps the first CR", "a\r\r\n", {"a\r\n", "\n", ""}},
      {"blank lines", "\n\r\n", {"\n", "\n", "\n", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDirectory scratch;
    scratch.WriteFile("f", row.bytes);
    TextFile file(NString(scratch.Path("f").c_str()), 0);
    std::vector<std::string> lines;
    // The limit of 10 ends the loop should ReadLine never answer an empty string; the longest rows
    // need 4 calls.
    do {
      lines.push_back(file.ReadLine().c_str());
    } while (!lines.back().empty() && lines.size() < 10);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(std::string(file.ReadLine().c_str()), "");  // stays at the end
  }
}

TEST(TextFileTest, OpenFailures) {
  ScratchDirectory scratch;
  // Caught by hand rather than with EXPECT_THROW, because the error's status code is checked as
  // well.
  try {
    TextFile missing(NString(scratch.Path("missing").c_str()), 0);
    FAIL() << "no exception";
  } catch (const PosixError& error) {
    EXPECT_EQ(error.StatusCode(), 7);
  }
  scratch.WriteFile("f", "x");
  // The file exists by now, so it is the modes 6 and -1 that are refused, not the path.
  EXPECT_THROW(TextFile(NString(scratch.Path("f").c_str()), 6), PosixError);
  EXPECT_THROW(TextFile(NString(scratch.Path("f").c_str()), -1), PosixError);
}

TEST(TextFileTest, WriteModeTruncates) {
  ScratchDirectory scratch;
  scratch.WriteFile("f", "old\n");
  { TextFile file(NString(scratch.Path("f").c_str()), 2); }
  TextFile file(NString(scratch.Path("f").c_str()), 0);
  // An emptied file reads as a single "\n"; had the old text survived, this would be "old\n".
  EXPECT_EQ(std::string(file.ReadLine().c_str()), "\n");
}

}  // namespace
}  // namespace hj::brx::osdep
