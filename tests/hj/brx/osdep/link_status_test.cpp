#include "hj/brx/osdep/link_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hj/brx/osdep/path.h"
#include "support/scratch_directory.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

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
  const Row rows[] = {
      {"directory", scratch.WidePath("dir"), LinkStatus::kDirectory},
      {"directory with a trailing separator", scratch.WidePath("dir/"), LinkStatus::kDirectory},
      {"file", scratch.WidePath("file"), LinkStatus::kOther},
      {"link to a directory", scratch.WidePath("dirlink"), LinkStatus::kOther},
      {"link to a file", scratch.WidePath("filelink"), LinkStatus::kOther},
      {"dangling link", scratch.WidePath("dangling"), LinkStatus::kOther},
      {"missing", scratch.WidePath("missing"), LinkStatus::kMissing},
      {"below a file", scratch.WidePath("file/x"), LinkStatus::kUnknown},
      {"embedded NUL", scratch.WidePath("dir") + WString(L"\0x", 2), LinkStatus::kUnknown},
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
  scratch.WriteFile("dir/\xFF name", "not UTF-8");
  scratch.MakeLink(scratch.Path("missing"), "dir/dangling");

  std::vector<WString> names{WString(L"kept")};
  ASSERT_TRUE(ListDirectoryNames(scratch.WidePath("dir"), names));
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], WString(L"kept"));  // appended, not replaced
  std::vector<WString> listed(names.begin() + 1, names.end());
  for (const wchar_t* expected : {L"sub", L".hidden", L"dangling"}) {
    SCOPED_TRACE(std::wstring(expected));
    EXPECT_NE(std::find(listed.begin(), listed.end(), WString(expected)), listed.end());
  }
  // A name the code page cannot read still names its entry.
  for (const WString& name : listed) {
    EXPECT_NE(GetLinkStatus(JoinPath(scratch.WidePath("dir"), name)), LinkStatus::kMissing);
  }
}

TEST(LinkStatusTest, ListingWhatIsNoReadableDirectoryFails) {
  ScratchDirectory scratch;
  scratch.WriteFile("file", "x");
  const WString paths[] = {scratch.WidePath("missing"), scratch.WidePath("file"),
                           scratch.WidePath() + WString(L"\0x", 2), WString()};
  for (const WString& path : paths) {
    std::vector<WString> names;
    EXPECT_FALSE(ListDirectoryNames(path, names));
    EXPECT_TRUE(names.empty());
  }
}

}  // namespace
}  // namespace hj::brx::osdep
