/*
 * Checks wildcard matching on its own, then directory listings that apply it to real files.
 * Matching ignores case, and listings return full paths, sorted without regard to case, with the
 * dot entries included. A directory that cannot be read gives an empty list rather than an
 * exception.
 */
#include "hj/brx/osdep/directory_iterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/wide_paths.h"
#include "hj/brx/osdep/wildcard.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;
using hj::support::Wide;

TEST(WildcardTest, Table) {
  struct Row {
    const char* name;
    const wchar_t* pattern;
    const wchar_t* file;
    bool matches;
  };
  // Star-dot-star is a special case that also matches names without a dot. In the backtracking row
  // the second star must give up the b at index 4 and go on to the one at index 7, because the
  // pattern has to use up the whole name.
  const Row rows[] = {
      {"star matches an extension", L"*.krws", L"x.krws", true},
      {"case is folded", L"*.KRWS", L"x.krws", true},
      {"case is folded beyond ASCII", L"\u00C4*", L"\u00E4rger", true},
      {"star matches nothing", L"*.krws", L".krws", true},
      {"star matches dots", L"a*", L"a.b.c", true},
      {"star matches a leading dot", L"*", L".hidden", true},
      {"star-dot-star matches a name without a dot", L"*.*", L"README", true},
      {"question mark is one character", L"?.krws", L"x.krws", true},
      {"question mark is not zero characters", L"?.krws", L".krws", false},
      {"other extension", L"*.krws", L"x.krws.tmp", false},
      {"exact name", L"WebService.ini", L"webservice.INI", true},
      {"exact name differs", L"WebService.ini", L"WebService.ini2", false},
      {"prefix with star", L"Calc*", L"Calculator.krws", true},
      {"backtracking star", L"*a*b", L"xaxxbxab", true},
      {"brackets are plain characters", L"[ab].txt", L"[ab].txt", true},
      {"brackets are not classes", L"[ab].txt", L"a.txt", false},
      {"empty pattern matches nothing", L"", L"x", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MatchesWildcard(WString(row.pattern), WString(row.file)), row.matches);
  }
}

// Runs one listing and copies the names, so the result does not depend on the iterator, which ends
// with this function.
std::vector<std::wstring> List(const WString& pattern) {
  DirectoryIterator iterator;
  std::vector<std::wstring> names;
  for (const WString& entry : iterator.First(pattern)) names.push_back(Wide(entry));
  return names;
}

TEST(DirectoryIteratorTest, PatternListingsAreCaseFoldedAndSorted) {
  ScratchDirectory scratch;
  for (const char* name :
       {"x.krws", "B.KRWS", "a.krws", "notes.txt", ".hidden", "WebService.ini"}) {
    scratch.WriteFile(name, "");
  }
  scratch.MakeDirectory("sub");
  // Listed entries carry the directory of the pattern, so each expected name needs this prefix.
  const std::wstring dir = Wide(WidePath(scratch)) + L"/";

  struct Row {
    const char* name;
    const wchar_t* pattern;
    std::vector<std::wstring> expected;
  };
  // In plain character order B.KRWS would come before a.krws, since capitals have lower codes; the
  // folded order puts it between a.krws and x.krws.
  const Row rows[] = {
      {"upper-case extension", L"*.KRWS", {dir + L"a.krws", dir + L"B.KRWS", dir + L"x.krws"}},
      {"every entry, dots included",
       L"*",
       {dir + L".", dir + L"..", dir + L".hidden", dir + L"a.krws", dir + L"B.KRWS",
        dir + L"notes.txt", dir + L"sub", dir + L"WebService.ini", dir + L"x.krws"}},
      {"star-dot-star is every entry too",
       L"*.*",
       {dir + L".", dir + L"..", dir + L".hidden", dir + L"a.krws", dir + L"B.KRWS",
        dir + L"notes.txt", dir + L"sub", dir + L"WebService.ini", dir + L"x.krws"}},
      {"an exact name in another case", L"WEBSERVICE.INI", {dir + L"WebService.ini"}},
      {"no match", L"*.zip", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(List(WidePath(scratch) + WString(L"/") + WString(row.pattern)), row.expected);
  }
}

TEST(DirectoryIteratorTest, NamesDifferingOnlyInCaseKeepOneOrder) {
  ScratchDirectory scratch;
  // Created out of order, so that a sorted result cannot come from the directory itself. The four
  // names are separate files only on a case-sensitive file system.
  for (const char* name : {"b", "a", "B", "A"}) scratch.WriteFile(name, "");
  const std::wstring dir = Wide(WidePath(scratch)) + L"/";
  // The question mark also matches the entry "." but not "..", which has two characters. Names
  // equal after folding are ordered capital first, which keeps the result the same from run to
  // run.
  EXPECT_EQ(
      List(WidePath(scratch) + WString(L"/?")),
      (std::vector<std::wstring>{dir + L".", dir + L"A", dir + L"a", dir + L"B", dir + L"b"}));
}

TEST(DirectoryIteratorTest, UnreadableDirectoryGivesAnEmptyList) {
  ScratchDirectory scratch;
  EXPECT_TRUE(List(WidePath(scratch, "missing/*")).empty());
  // Without the NUL this pattern would list at least the two dot entries, so an empty result shows
  // that the NUL was not simply cut off.
  EXPECT_TRUE(List(WidePath(scratch, "*") + WString(L"\0", 1)).empty());
  scratch.WriteFile("file", "");
  // Here the directory part names a regular file.
  EXPECT_TRUE(List(WidePath(scratch, "file/*")).empty());
}

}  // namespace
}  // namespace hj::brx::osdep
