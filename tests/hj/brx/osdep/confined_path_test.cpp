/*
 * Checks the join that keeps a relative path below a base directory. Refused are NULs, absolute
 * paths, parent components and symbolic links that lead out of the base, each with its own reason.
 * Tests run against real links in scratch directories where links matter, and with made-up paths
 * where only the text does. Accepted joins are compared with the base path plus an expected tail.
 */
#include "hj/brx/osdep/confined_path.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;
using hj::support::Wide;
using Refusal = ConfinedJoinRefusal;

// One relative path and its outcome. The expected tail is null for refused rows, where it is never
// read.
struct JoinRow {
  const char* name;
  WString relative;
  Refusal refusal;
  const wchar_t* expected;  // below the base; for accepted joins
};

TEST(ConfinedPathTest, JoinsAndRefusals) {
  ScratchDirectory outside;
  outside.WriteFile("secret", "x");
  ScratchDirectory base;
  base.MakeDirectory("sub");
  // The first argument is the link's target, the second its name below the base. The links cover
  // targets inside and outside the base, given as absolute and relative paths, and one that does
  // not exist.
  base.MakeLink(outside.Path(), "out");
  base.MakeLink(outside.Path("secret"), "secret-link");
  base.MakeLink("sub", "in");
  base.MakeLink(base.Path("sub"), "in-absolute");
  base.MakeLink("/nonexistent/target", "dangling");
  base.MakeLink("..", "up");

  // Parent components are refused by their text, not by where they end up: a/../b would stay
  // inside the base and is still rejected. Only a component of exactly two dots counts, so "..a"
  // and "..." are ordinary names. Backslashes are turned into slashes before these checks, or
  // "..\\..\\etc" would pass as a single name.
  const JoinRow rows[] = {
      {"plain", WString(L"a/b.txt"), Refusal::kNone, L"/a/b.txt"},
      {"backslashes are separators", WString(L"a\\b.txt"), Refusal::kNone, L"/a/b.txt"},
      {"trailing separator kept", WString(L"dir/"), Refusal::kNone, L"/dir/"},
      {"empty is the base", WString(L""), Refusal::kNone, L""},
      {"dot and empty components dropped", WString(L"./a//b/."), Refusal::kNone, L"/a/b"},
      {"names made of dots", WString(L"..a/b../..."), Refusal::kNone, L"/..a/b../..."},
      {"a link inside the base", WString(L"in/x"), Refusal::kNone, L"/in/x"},
      {"an absolute link inside the base", WString(L"in-absolute/x"), Refusal::kNone,
       L"/in-absolute/x"},
      {"NUL", WString(L"a\0/../../etc", 12), Refusal::kEmbeddedNul, nullptr},
      {"parent component", WString(L".."), Refusal::kParentComponent, nullptr},
      {"parent inside", WString(L"a/../b"), Refusal::kParentComponent, nullptr},
      {"parent at the end", WString(L"a/.."), Refusal::kParentComponent, nullptr},
      {"parent escaping", WString(L"../../etc/passwd"), Refusal::kParentComponent, nullptr},
      {"backslash-separated parent", WString(L"..\\..\\etc\\passwd"), Refusal::kParentComponent,
       nullptr},
      {"mixed separators", WString(L"a/..\\../x"), Refusal::kParentComponent, nullptr},
      {"absolute", WString(L"/etc/passwd"), Refusal::kAbsolute, nullptr},
      {"absolute with a backslash", WString(L"\\etc\\passwd"), Refusal::kAbsolute, nullptr},
      {"link to an outside directory", WString(L"out/secret"), Refusal::kEscapesBase, nullptr},
      {"the outside link itself", WString(L"out"), Refusal::kEscapesBase, nullptr},
      {"link to an outside file", WString(L"secret-link"), Refusal::kEscapesBase, nullptr},
      {"dangling link", WString(L"dangling/new"), Refusal::kEscapesBase, nullptr},
      {"link to the parent", WString(L"up/x"), Refusal::kEscapesBase, nullptr},
  };
  const std::wstring basePath = Wide(WidePath(base));
  for (const JoinRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ConfinedJoin join = JoinConfined(WidePath(base), row.relative);
    EXPECT_EQ(join.refusal, row.refusal) << DescribeRefusal(join.refusal);
    if (row.refusal == Refusal::kNone) {
      // An accepted link keeps its own name: in/x stays /in/x and is not rewritten to /sub/x.
      EXPECT_EQ(Wide(join.path), basePath + row.expected);
    }
  }
}

TEST(ConfinedPathTest, BaseChecks) {
  EXPECT_EQ(JoinConfined(WString(L"relative/base"), WString(L"a")).refusal,
            Refusal::kBaseNotAbsolute);
  // The explicit length of 7 carries the NUL and the x behind it into the string.
  EXPECT_EQ(JoinConfined(WString(L"/base\0x", 7), WString(L"a")).refusal, Refusal::kEmbeddedNul);
  // A slash at the end of the base is not doubled, and the root alone works as a base.
  EXPECT_EQ(Wide(JoinConfined(WString(L"/base/"), WString(L"a")).path), L"/base/a");
  EXPECT_EQ(Wide(JoinConfined(WString(L"/"), WString(L"a")).path), L"/a");
  // A base that does not exist yet (a destination about to be created).
  EXPECT_EQ(Wide(JoinConfined(WString(L"/nonexistent/base"), WString(L"a/b/")).path),
            L"/nonexistent/base/a/b/");
}

TEST(ConfinedPathTest, LongPathsNeverOverrun) {
  ScratchDirectory base;
  // Longer than the 4096-byte path limit usual on Linux, so a fixed buffer of that size would not
  // hold it.
  std::wstring longName(5000, L'n');
  std::wstring deep;
  for (int i = 0; i < 400; ++i) deep += L"level/";
  const ConfinedJoin name = JoinConfined(WidePath(base), WString(longName.c_str()));
  EXPECT_EQ(name.refusal, Refusal::kNone);  // no such file: nothing to check on the way
  // The base, one separator and all 5000 characters: nothing was cut off.
  EXPECT_EQ(name.path.Length(), WidePath(base).Length() + 1 + 5000);
  EXPECT_EQ(JoinConfined(WidePath(base), WString(deep.c_str())).refusal, Refusal::kNone);
  // Behind 2400 characters of valid components the final parent component must still be found.
  EXPECT_EQ(JoinConfined(WidePath(base), WString((deep + L"..").c_str())).refusal,
            Refusal::kParentComponent);
}

TEST(ConfinedPathTest, EveryRefusalHasItsOwnText) {
  std::set<std::string> texts;
  // A new refusal reason has to be added here by hand. The insertion below fails on a repeated
  // text, and the fallback text shows that a reason has no description.
  for (Refusal refusal : {Refusal::kNone, Refusal::kBaseNotAbsolute, Refusal::kEmbeddedNul,
                          Refusal::kAbsolute, Refusal::kParentComponent, Refusal::kEscapesBase}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    const std::string text = DescribeRefusal(refusal);
    EXPECT_NE(text, "unknown refusal");
    EXPECT_TRUE(texts.insert(text).second);
  }
}

}  // namespace
}  // namespace hj::brx::osdep
