/*
 * Checks that comparing text without regard to case gives one answer whichever way it is asked.
 * One table fixes the sign of the wide comparison in both directions. A second sends the same
 * UTF-8 pairs through narrow and wide strings, folding, INI names, wildcards and a section lookup.
 * The last tests cover byte ranges and the case-sensitive comparison, which orders by unsigned
 * unit.
 */
#include "hj/brx/char_compare.h"

#include <gtest/gtest.h>

#include "hj/brx/ini_document.h"
#include "hj/brx/osdep/wildcard.h"
#include "hj/brx/string_base.h"

namespace hj::brx {
namespace {

struct NoCaseRow {
  const char* name;
  const wchar_t* a;
  const wchar_t* b;
  int expected;
};

TEST(CharCompareTest, WideNoCaseComparison) {
  // The results are exactly -1, 0 or 1, not just a sign, because the loop compares them with
  // EXPECT_EQ and negates them for the swapped operands.
  const NoCaseRow rows[] = {
      {"ASCII case", L"Service", L"SERVICE", 0},
      {"Latin-1 letters", L"\u00C9t\u00E9", L"\u00E9T\u00C9", 0},
      {"Greek final sigma", L"\u03C3\u03C2", L"\u03A3\u03A3", 0},
      {"Kelvin sign", L"\u212A", L"k", 0},
      {"prefix is less", L"abc", L"ABCD", -1},
      {"longer is greater", L"abcd", L"ABC", 1},
      {"by folded code point", L"a_", L"AB", -1},  // '_' (0x5F) < 'b' (0x62), though > 'B'
      {"digits before letters", L"9", L"a", -1},
      {"empty texts", L"", L"", 0},
      {"empty before text", L"", L"a", -1},
  };
  for (const NoCaseRow& row : rows) {
    SCOPED_TRACE(row.name);
    const WString a(row.a), b(row.b);
    EXPECT_EQ(a.CompareNoCase(b), row.expected);
    EXPECT_EQ(b.CompareNoCase(a), -row.expected);
    EXPECT_EQ(CompareNoCase(row.a, row.b), row.expected);
    // The operators of WString ignore case as well; only Compare tells "a" from "A".
    EXPECT_EQ(a == b, row.expected == 0);
    EXPECT_EQ(a < b, row.expected < 0);
    EXPECT_EQ(a.EqualsNoCase(row.b), row.expected == 0);
  }
}

// Every no-case entry point of the system, narrow and wide, strings, INI
// names and wildcards, meets on the one fold.
TEST(CharCompareTest, EveryNoCaseEntryPointAgrees) {
  struct Row {
    const char* name;
    const char* a;  // UTF-8
    const char* b;
    bool equal;
  } rows[] = {
      {"ASCII case", "Service", "SERVICE", true},
      {"Latin-1 letters", "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},
      {"Greek final sigma", "\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3", true},
      {"Kelvin sign", "\xE2\x84\xAA", "k", true},
      {"Cyrillic", "\xD0\x94", "\xD0\xB4", true},
      {"simple fold only: sharp s is no ss",
       "stra\xC3\x9F"
       "e",
       "STRASSE", false},
      {"different letters", "abc", "abd", false},
      {"different lengths", "abc", "ABCD", false},
      {"distinct invalid bytes", "\xFF", "\xFE", false},
      {"empty texts", "", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NString a(row.a), b(row.b);
    const WString wideA(a), wideB(b);
    EXPECT_EQ(a == b, row.equal);
    EXPECT_EQ(wideA == wideB, row.equal);
    // Unequal texts must be ordered one way or the other, and equal ones neither way, or sorted
    // containers would disagree with ==.
    EXPECT_EQ(wideA < wideB || wideB < wideA, !row.equal);
    EXPECT_EQ(EqualsNoCase(row.a, row.b), row.equal);
    EXPECT_EQ(FoldText(row.a) == FoldText(row.b), row.equal);
    EXPECT_EQ(ini::EqualsLikeName(row.a, row.b), row.equal);
    // No row contains a wildcard character, so a match here means plain equality under the fold.
    EXPECT_EQ(osdep::MatchesWildcard(wideA, wideB), row.equal);
    ini::IniSection section;
    section.Put(row.a, "1");
    EXPECT_EQ(section.Find(row.b) != nullptr, row.equal);
  }
}

TEST(CharCompareTest, NarrowNoCaseComparisonReadsUtf8) {
  // Lengths count bytes, not characters: two for each accented letter and one for the T make 5.
  EXPECT_EQ(CompareRangesNoCase<char>("\xC3\x89T\xC3\xA9", 5, "\xC3\xA9t\xC3\x89", 5), 0);
  EXPECT_FALSE(NString("a") != NString("A"));
  EXPECT_TRUE(NString("abc").EqualsNoCase("ABC"));
  // Invalid bytes compare by their escapes, so distinct bytes stay distinct.
  EXPECT_NE(CompareRangesNoCase<char>("\xFF", 1, "\xFE", 1), 0);
  EXPECT_EQ(CompareRangesNoCase<char>("\xFF", 1, "\xFF", 1), 0);
}

TEST(CharCompareTest, CaseSensitiveComparisonByUnsignedUnit) {
  EXPECT_LT(CompareChars("A", 1, "a", 1), 0);
  EXPECT_GT(CompareChars("\xE9", 1, "z", 1), 0);  // unsigned: 0xE9 > 'z'
  EXPECT_GT(CompareChars("abc", 3, "ab", 2), 0);
  EXPECT_LT(CompareChars("ab", 2, "abc", 3), 0);
  EXPECT_EQ(CompareChars("ab", 2, "ab", 2), 0);
  EXPECT_GT(NString("b").Compare(NString("a")), 0);
  // These two are equal under ==, so this shows that Compare does not fold.
  EXPECT_NE(WString(L"a").Compare(WString(L"A")), 0);
}

}  // namespace
}  // namespace hj::brx
