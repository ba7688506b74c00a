/*
 * Checks two functions that look at directory entries without following links: one classifies a
 * single path, the other lists the names in a directory. Used together they allow a tree to be
 * walked by joining each listed name to its parent and asking for its status, which the listing
 * test does for one level.
 */
#include "hj/brx/osdep/link_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hj/brx/osdep/path.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

// A link is kOther whatever it points to, even if the target is a directory or does not exist.
TEST(LinkStatusTest, ALinkIsNeverFollowed) {
  ScratchDirectory scratch;
  scratch.MakeDirectory("dir");
  scratch.WriteFile("file", "x");
  scratch.MakeLink(scratch.Path("dir"), "dirlink");
  scratch.MakeLink(scratch.Path("file"), "filelink");
  scratch.MakeLink(scratch.Path("missing"), "dangling");

  struct Row {
    const char* name;
    WString path;
    LinkStatus status;
  };
  // kMissing is kept for a path that is known not to exist. A path below a plain file fails for
  // another reason, and one with a NUL cannot be asked about, so both are kUnknown.
  const Row rows[] = {
      {"directory", WidePath(scratch, "dir"), LinkStatus::kDirectory},
      {"directory with a trailing separator", WidePath(scratch, "dir/"), LinkStatus::kDirectory},
      {"file", WidePath(scratch, "file"), LinkStatus::kOther},
      {"link to a directory", WidePath(scratch, "dirlink"), LinkStatus::kOther},
      {"link to a file", WidePath(scratch, "filelink"), LinkStatus::kOther},
      {"dangling link", WidePath(scratch, "dangling"), LinkStatus::kOther},
      {"missing", WidePath(scratch, "missing"), LinkStatus::kMissing},
      {"below a file", WidePath(scratch, "file/x"), LinkStatus::kUnknown},
      {"embedded NUL", WidePath(scratch, "dir") + WString(L"\0x", 2), LinkStatus::kUnknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GetLinkStatus(row.path), row.status);
  }
}

TEST(LinkStatusTest, ListsEveryNameButTheDotEntries) {
  ScratchDirectory scratch;
  scratch.MakeDirectory("dir/sub");
  scratch.WriteFile("dir/.hidden", "h");
  // The byte FF never occurs in valid UTF-8, so this name cannot be decoded normally.
  scratch.WriteFile("dir/\xFF name", "not UTF-8");
  scratch.MakeLink(scratch.Path("missing"), "dir/dangling");

  std::vector<WString> names{WString(L"kept")};
  ASSERT_TRUE(ListDirectoryNames(WidePath(scratch, "dir"), names));
  // The name already present plus four entries; the dot entries would make it seven.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], WString(L"kept"));  // appended, not replaced
  std::vector<WString> listed(names.begin() + 1, names.end());
  for (const wchar_t* expected : {L"sub", L".hidden", L"dangling"}) {
    SCOPED_TRACE(std::wstring(expected));
    EXPECT_NE(std::find(listed.begin(), listed.end(), WString(expected)), listed.end());
  }
  // A name the code page cannot read still names its entry.
  for (const WString& name : listed) {
    // Joins the listed name back to the folder and looks it up, so a lossy conversion would show
    // as kMissing. The dangling link passes too, because its own entry exists.
    EXPECT_NE(GetLinkStatus(JoinPath(WidePath(scratch, "dir"), name)), LinkStatus::kMissing);
  }
}

TEST(LinkStatusTest, ListingWhatIsNoReadableDirectoryFails) {
  ScratchDirectory scratch;
  scratch.WriteFile("file", "x");
  const WString paths[] = {WidePath(scratch, "missing"), WidePath(scratch, "file"),
                           WidePath(scratch) + WString(L"\0x", 2), WString()};
  for (const WString& path : paths) {
    std::vector<WString> names;
    // Failure is a false return and leaves the list as it was, here empty.
    EXPECT_FALSE(ListDirectoryNames(path, names));
    EXPECT_TRUE(names.empty());
  }
}

}  // namespace
}  // namespace hj::brx::osdep
