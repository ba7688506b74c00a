/*
 * Checks the path helpers, which work on text alone except where the current directory is needed.
 * One table feeds a dispatcher that runs the chosen operation and turns its result into a wide
 * string, so a single comparison serves every row. The absolute and join rows are then run again
 * through the narrow overloads.
 */
#include "hj/brx/osdep/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hj/brx/exception.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::Wide;

enum class Op { kAbsolute, kLeaf, kParent, kJoin };

struct PathRow {
  const char* name;
  Op op;
  const wchar_t* a;
  const wchar_t* b;  // the right-hand side of a join
  const wchar_t* expected;
};

// A parent loses the last name and the run of slashes before it, so /a//b gives /a, unless those
// slashes are all that is left: //a gives //. A trailing slash counts as an empty last name, hence
// /a/b/ gives /a/b.
const PathRow kPathRows[] = {
    {"absolute with a leading slash", Op::kAbsolute, L"/x", nullptr, L"true"},
    {"relative name is not absolute", Op::kAbsolute, L"x", nullptr, L"false"},
    {"empty is not absolute", Op::kAbsolute, L"", nullptr, L"false"},
    {"dot-relative is not absolute", Op::kAbsolute, L"./x", nullptr, L"false"},
    {"a backslash is no separator", Op::kAbsolute, L"\\x", nullptr, L"false"},
    {"leaf of a file path", Op::kLeaf, L"/a/b.txt", nullptr, L"b.txt"},
    {"leaf of a bare name", Op::kLeaf, L"b.txt", nullptr, L"b.txt"},
    {"leaf after a trailing slash", Op::kLeaf, L"/a/", nullptr, L""},
    {"leaf of the root", Op::kLeaf, L"/", nullptr, L""},
    {"parent of two levels", Op::kParent, L"/a/b", nullptr, L"/a"},
    {"parent of one level is the root", Op::kParent, L"/a", nullptr, L"/"},
    {"parent of the root stays", Op::kParent, L"/", nullptr, L"/"},
    {"parent of separators alone stays", Op::kParent, L"//", nullptr, L"//"},
    {"parent of a bare name is empty", Op::kParent, L"a", nullptr, L""},
    {"parent of empty is empty", Op::kParent, L"", nullptr, L""},
    {"parent drops the run of separators", Op::kParent, L"/a//b", nullptr, L"/a"},
    {"parent of a trailing slash", Op::kParent, L"/a/b/", nullptr, L"/a/b"},
    {"parent of a relative path", Op::kParent, L"a/b", nullptr, L"a"},
    {"parent keeps a double root", Op::kParent, L"//a", nullptr, L"//"},
    {"join adds a separator", Op::kJoin, L"/a", L"b", L"/a/b"},
    {"join after a trailing separator", Op::kJoin, L"/a/", L"b", L"/a/b"},
    {"join with an absolute rhs", Op::kJoin, L"/a", L"/b", L"/b"},
    {"join to an empty lhs", Op::kJoin, L"", L"b", L"b"},
    {"join with an empty rhs", Op::kJoin, L"/a", L"", L"/a/"},
    {"join keeps dots as they are", Op::kJoin, L"/a", L"../b", L"/a/../b"},
};

std::wstring Apply(const PathRow& row) {
  switch (row.op) {
    // The bool becomes text so that it compares with the table like the other results.
    case Op::kAbsolute: return IsAbsolutePath(row.a) ? L"true" : L"false";
    case Op::kLeaf: return Wide(GetLeafName(WString(row.a)));
    case Op::kParent: return Wide(GetParentPath(WString(row.a)));
    case Op::kJoin: return Wide(JoinPath(WString(row.a), WString(row.b)));
  }
  // Reached only by a value outside the enum; no row expects this text, so the comparison would
  // fail.
  return L"?";
}

TEST(PathTest, TableOfTextOperations) {
  for (const PathRow& row : kPathRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Apply(row), row.expected);
  }
}

TEST(PathTest, NarrowTwinsAgreeWithWide) {
  for (const PathRow& row : kPathRows) {
    SCOPED_TRACE(row.name);
    // The rows hold only ASCII, so narrowing them loses nothing.
    const NString a(row.a);
    if (row.op == Op::kAbsolute) {
      EXPECT_EQ(IsAbsolutePath(a.c_str()), IsAbsolutePath(row.a));
    }
    if (row.op == Op::kJoin) {
      EXPECT_EQ(Wide(WString(JoinPath(a, NString(row.b)))), row.expected);
    }
  }
  // The casts pick the overload, since a bare nullptr would be ambiguous.
  EXPECT_FALSE(IsAbsolutePath(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(IsAbsolutePath(static_cast<const wchar_t*>(nullptr)));
}

TEST(PathTest, AppendBackslashAddsOneSeparator) {
  WString path(L"/a");
  AppendBackslash(path);
  EXPECT_EQ(Wide(path), L"/a/");
  // The path already ends in a separator here, so the second call must change nothing.
  AppendBackslash(path);
  EXPECT_EQ(Wide(path), L"/a/");
  WString empty;
  // An empty path is refused, as adding a separator would turn it into the root.
  EXPECT_THROW(AppendBackslash(empty), exception::InvalidArgument);
}

TEST(PathTest, MakeAbsoluteJoinsTheCurrentDirectory) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  const std::wstring cwd = Wide(WString(buffer));
  EXPECT_EQ(Wide(GetCurrentDirectory()), cwd);
  EXPECT_EQ(Wide(MakeAbsolute(WString(L"."))), cwd);
  // In the root directory the result must not begin with two slashes, so the expected text depends
  // on where the test runs.
  EXPECT_EQ(Wide(MakeAbsolute(WString(L"x"))), cwd == L"/" ? L"/x" : cwd + L"/x");
  EXPECT_EQ(Wide(MakeAbsolute(WString(L"/y"))), L"/y");
}

}  // namespace
}  // namespace hj::brx::osdep

// The operator is found from any namespace by argument-dependent lookup.
TEST(PathOperatorTest, SlashJoinsBothWidths) {
  using hj::brx::NString;
  using hj::brx::WString;
  EXPECT_EQ(hj::support::Wide(WString(L"/a") / WString(L"b")), L"/a/b");
  EXPECT_STREQ((NString("/a/") / NString("b")).c_str(), "/a/b");
}
