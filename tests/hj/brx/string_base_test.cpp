/*
 * Pins down how the counted, NUL-terminated strings search, edit, compare, grow and fail. The
 * operators == and < ignore case, so exact content is checked with the one-argument Compare, which
 * does not. Capacity, and in one place the block's address, is asserted directly, because pointers
 * from c_str() and memory use depend on when a block is kept, doubled or trimmed. Several tests
 * use a string as its own source, where the edit could overwrite or free what it still has to
 * read. Allocation failures are armed through a task allocator hook just before the call under
 * test.
 */
#include "hj/brx/string_base.h"

#include <gtest/gtest.h>

#include <map>
#include <new>

#include "hj/brx/exception.h"
#include "hj/brx/task_allocator.h"

namespace hj::brx {
namespace {

constexpr uint32_t npos = WString::npos;

TEST(StringBaseTest, EveryEmptyStringHasATerminatedText) {
  WString byDefault;
  WString emptied(L"abc");
  emptied.Erase(0);
  WString assigned(L"abc");
  assigned = L"";
  WString fromNull(static_cast<const wchar_t*>(nullptr));
  NString narrowFromNull(static_cast<const char*>(nullptr));
  // Default construction, erasing, assigning and null input all have to end in the same state:
  // length 0 and a pointer to a NUL that can be passed on unchecked.
  for (const WString* s : {&byDefault, &emptied, &assigned, &fromNull}) {
    ASSERT_NE(s->c_str(), nullptr);
    EXPECT_EQ(s->c_str()[0], L'\0');
    EXPECT_TRUE(s->IsEmpty());
  }
  ASSERT_NE(narrowFromNull.c_str(), nullptr);
  EXPECT_EQ(narrowFromNull.Length(), 0u);
}

TEST(StringBaseTest, EmbeddedNulCountsInRangedOperations) {
  // The explicit count keeps the NUL and the b; without it the text would end after the a.
  const WString s(L"a\0b", 3);
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_EQ(s.Find(L'b'), 2u);
  EXPECT_NE(s, WString(L"a"));
  EXPECT_FALSE(s.EqualsNoCase(L"a"));
}

// std::map takes two keys as the same when neither is less than the other, so < has to ignore case
// wherever == does. Otherwise one service would get an entry for each spelling.
TEST(StringBaseTest, NoCaseEqualityAndOrderMakeOneMapEntry) {
  std::map<WString, int> services;
  services[WString(L"Service")] = 1;
  services[WString(L"SERVICE")] = 2;
  services[WString(L"service")] = 3;
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(services.begin()->second, 3);
  EXPECT_EQ(services.begin()->first.Compare(WString(L"Service")), 0);  // the first key stays

  const WString a(L"Service"), b(L"SERVICE");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(a == L"sErViCe");
  EXPECT_NE(a.Compare(b), 0);  // the case-sensitive compare tells them apart
}

// For Find, pos is the first index where a match may start; for ReverseFind it is the last. In
// "abcabc" with "bc" and pos 2, Find gives 4 and ReverseFind gives 1.
struct SearchRow {
  const char* name;
  const wchar_t* text;
  const wchar_t* needle;
  uint32_t pos;
  uint32_t find;
  uint32_t reverseFind;
};

TEST(StringBaseTest, FindAndReverseFind) {
  // The empty needle shows a difference at the end of the text: for "abc" and pos 3, Find wants an
  // index inside the text and gives npos, while ReverseFind accepts the end and gives 3.
  const SearchRow rows[] = {
      {"empty needle in empty text", L"", L"", 0, npos, 0},
      {"empty needle at 0", L"abc", L"", 0, 0, 0},
      {"empty needle at 2", L"abc", L"", 2, 2, 2},
      {"empty needle past end", L"abc", L"", 3, npos, 3},
      {"needle longer than text", L"ab", L"abc", 0, npos, npos},
      {"first occurrence; none at or before 0", L"abcabc", L"bc", 0, 1, npos},
      {"last occurrence from near the end", L"abcabc", L"bc", 5, npos, 4},
      {"search from the middle", L"abcabc", L"bc", 2, 4, 1},
      {"no occurrence", L"abcabc", L"cb", 0, npos, npos},
      {"whole text", L"abc", L"abc", npos, npos, 0},
      {"exact case only", L"ABC", L"b", 0, npos, npos},
  };
  for (const SearchRow& row : rows) {
    SCOPED_TRACE(row.name);
    const WString text(row.text);
    EXPECT_EQ(text.Find(WString(row.needle), row.pos), row.find);
    EXPECT_EQ(text.Find(row.needle, row.pos), row.find);
    EXPECT_EQ(text.ReverseFind(WString(row.needle), row.pos), row.reverseFind);
  }
}

TEST(StringBaseTest, CharacterAndSetSearches) {
  // The slashes are at 0, 2 and 6 and the dot at 4. The length is 8, so a search from 8 has
  // nothing to look at and gives npos without throwing.
  const WString path(L"/a/b.c/d");
  EXPECT_EQ(path.Find(L'/'), 0u);
  EXPECT_EQ(path.Find(L'/', 1), 2u);
  EXPECT_EQ(path.Find(L'/', 8), npos);
  EXPECT_EQ(path.ReverseFind(L'/'), 6u);
  EXPECT_EQ(path.ReverseFind(L'/', 5), 2u);
  EXPECT_EQ(path.FindFirstOf(L".c"), 4u);
  EXPECT_EQ(path.FindLastOf(L"/."), 6u);

  const WString padded(L"  x  ");
  EXPECT_EQ(padded.FindFirstNotOf(L" "), 2u);
  EXPECT_EQ(padded.FindLastNotOf(L" "), 2u);
  // An empty set excludes no character, so the first and the last of the five match. An empty text
  // has no character to offer and gives npos.
  EXPECT_EQ(padded.FindFirstNotOf(L""), 0u);
  EXPECT_EQ(padded.FindLastNotOf(L""), 4u);
  EXPECT_EQ(padded.FindFirstNotOf(L" ", 5), npos);
  EXPECT_EQ(padded.FindLastNotOf(L" ", 1), npos);
  EXPECT_EQ(WString(L"   ").FindFirstNotOf(L" "), npos);
  EXPECT_EQ(WString().FindLastNotOf(L""), npos);
}

struct EditRow {
  const char* name;
  const wchar_t* text;
  uint32_t pos;
  uint32_t count;
  const wchar_t* substr;  // Substr(pos, count)
  const wchar_t* erased;  // Erase(pos, count)
  bool substrOverflows;   // pos + count beyond 32 bits: OutOfRange
};

TEST(StringBaseTest, SubstrAndEraseClampTheCount) {
  const EditRow rows[] = {
      {"rest from 1", L"abc", 1, npos, L"bc", L"a", false},
      {"inside", L"abcdef", 1, 2, L"bc", L"adef", false},
      {"count past end", L"abc", 1, 10, L"bc", L"a", false},
      {"count just below the sentinel", L"abc", 2, 0xFFFFFFFEu, L"", L"ab", true},
      {"at the end", L"abc", 3, npos, L"", L"abc", false},
      {"nothing", L"abc", 0, 0, L"", L"abc", false},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.name);
    WString text(row.text);
    // 2 + 0xFFFFFFFE is 2^32, which wraps to 0 in 32 bits. Substr refuses such a sum, while Erase
    // cuts the same count down to the one character left. npos is exempt, because it stands for
    // the rest of the text.
    if (row.substrOverflows) {
      EXPECT_THROW(text.Substr(row.pos, row.count), exception::OutOfRange);
    } else {
      EXPECT_EQ(text.Substr(row.pos, row.count).Compare(WString(row.substr)), 0);
    }
    // Works on the same object as Substr, which therefore must not have changed it, whether it
    // returned or threw.
    text.Erase(row.pos, row.count);
    EXPECT_EQ(text.Compare(WString(row.erased)), 0);
  }
}

// Takes count characters out at pos and puts in sourceCount characters of source from sourcePos.
// Both counts are clamped: "abc" at 2 with 99 loses only the c, and "0123" from 3 with 99 gives
// only the 3, so the result is "ab3".
struct ReplaceRow {
  const char* name;
  const wchar_t* text;
  uint32_t pos;
  uint32_t count;
  const wchar_t* source;
  uint32_t sourcePos;
  uint32_t sourceCount;
  const wchar_t* result;
};

TEST(StringBaseTest, ReplaceGrowsShrinksAndClamps) {
  const ReplaceRow rows[] = {
      {"grows", L"abc", 1, 1, L"XYZ", 0, npos, L"aXYZc"},
      {"shrinks", L"abcdef", 1, 4, L"X", 0, npos, L"aXf"},
      {"same length", L"abc", 0, 2, L"XY", 0, npos, L"XYc"},
      {"inserts", L"abc", 3, 0, L"de", 0, npos, L"abcde"},
      {"piece of source", L"abc", 1, 1, L"0123", 1, 2, L"a12c"},
      {"clamped counts", L"abc", 2, 99, L"0123", 3, 99, L"ab3"},
      {"empty source erases", L"abc", 0, npos, L"", 0, npos, L""},
  };
  for (const ReplaceRow& row : rows) {
    SCOPED_TRACE(row.name);
    WString text(row.text);
    text.Replace(row.pos, row.count, WString(row.source), row.sourcePos, row.sourceCount);
    EXPECT_EQ(text.Compare(WString(row.result)), 0);
    // Compare goes by length and would not notice a missing terminator after the text was resized.
    EXPECT_EQ(text.c_str()[text.Length()], L'\0');
  }
}

TEST(StringBaseTest, ReplaceWithItselfAsSource) {
  WString grow(L"abcdef");
  // The source is the text as it was before the edit: "a", then all of "abcdef", then "cdef".
  grow.Replace(1, 1, grow, 0, npos);
  EXPECT_EQ(grow.Compare(WString(L"aabcdefcdef")), 0);
  WString shrink(L"abcdefgh");
  // "efg" plus the tail "gh" makes "efggh". Moving the tail to index 3 turns the block into
  // "abcghfgh", where index 4 now starts "hfg", so the source has to be found with that move in
  // mind.
  shrink.Replace(0, 6, shrink, 4, 3);  // the tail moves before the source is read
  EXPECT_EQ(shrink.Compare(WString(L"efggh")), 0);
}

TEST(StringBaseTest, OffsetsBeyondTheLengthThrowAndLeaveTheString) {
  WString text(L"abc");
  const WString source(L"xy");
  try {
    text.Substr(4, 1);
    FAIL() << "no exception";
  } catch (const exception::OutOfRange2& e) {
    EXPECT_STREQ(e.what(), "Out of range: String offset out of range");
  }
  // An offset equal to the length is accepted, as the tables above show with 3 for "abc". One past
  // it throws even when the count is 0, and before anything is edited.
  EXPECT_THROW(text.Erase(4), exception::OutOfRange2);
  EXPECT_THROW(text.Replace(4, 0, source), exception::OutOfRange2);
  EXPECT_THROW(text.Replace(0, 0, source, 3), exception::OutOfRange2);
  EXPECT_THROW(text.Compare(4, 0, L"a"), exception::OutOfRange2);
  EXPECT_THROW(text.Append(source, 3), exception::OutOfRange2);
  EXPECT_EQ(text.Compare(WString(L"abc")), 0);
}

TEST(StringBaseTest, AppendingFromItsOwnBlockSurvivesGrowth) {
  WString text(L"abcd");
  text.Append(text);  // the source is the old block that growth replaces
  EXPECT_EQ(text.Compare(WString(L"abcdabcd")), 0);
  // The second argument is an offset into the source: 6 of 8 leaves "cd" to append.
  text.Append(text, 6);
  EXPECT_EQ(text.Compare(WString(L"abcdabcdcd")), 0);
  WString tail(L"0123456789");
  // A bare pointer can refer to the string's own block just as a string object can. "789" has to
  // be read correctly even though growth moves the block.
  tail.Append(tail.c_str() + 7);  // a pointer into the middle of the block
  EXPECT_EQ(tail.Compare(WString(L"0123456789789")), 0);
  WString doubled(L"xy");
  doubled += doubled;
  EXPECT_EQ(doubled.Compare(WString(L"xyxy")), 0);
}

TEST(StringBaseTest, AssigningAPieceOfItself) {
  WString text(L"0123456789012345678901234567890123456789");
  // Only 5 of 40 characters remain, so the block is replaced while the source still lies in it.
  // The copy has to come before the release.
  text = text.c_str() + 35;  // much shorter: the block shrinks
  EXPECT_EQ(text.Compare(WString(L"56789")), 0);
  const WString& alias = text;
  text = alias;
  EXPECT_EQ(text.Compare(WString(L"56789")), 0);
  text.Assign(text.c_str() + 1, 2);
  EXPECT_EQ(text.Compare(WString(L"67")), 0);
}

// A block is reused when length <= capacity <= 2 * length; otherwise the new one has exactly the
// new length. Capacity does not count the terminator.
TEST(StringBaseTest, AssignmentKeepsTheBlockOnlyWithinTwiceTheLength) {
  WString text(L"abcdefgh");  // capacity 8
  const wchar_t* block = text.c_str();
  text = L"abcd";  // 4 <= 8 <= 8: kept
  EXPECT_EQ(text.c_str(), block);
  EXPECT_EQ(text.Capacity(), 8u);
  text = L"abc";  // 8 > 6: exactly 3
  EXPECT_EQ(text.Capacity(), 3u);
  text = L"";
  EXPECT_EQ(text.Capacity(), 0u);
  text = L"";  // capacity 0 with length 0 keeps its one-character block
  EXPECT_EQ(text.Capacity(), 0u);
  WString longText(100, L'x');
  longText.Erase(10);  // erasing most of a long text gives memory back
  EXPECT_EQ(longText.Capacity(), 10u);
}

TEST(StringBaseTest, GrowthFallsBackToTheExactSizeWhenDoublingFails) {
  WString text(L"ab");
  text.Append(L"cd");
  EXPECT_EQ(text.Capacity(), 8u);  // twice the required 4
  // Built before the failure is armed, since its own allocation would use it up.
  const WString sevenEs(7, L'e');
  FailTaskAllocationsForTest(0, 1);  // the preferred, non-throwing reallocation
  // 4 + 7 = 11 exceeds the capacity of 8. The doubled request for 22 is refused, and the second
  // request asks for just 11.
  text.Append(sevenEs);
  EXPECT_EQ(text.Capacity(), 11u);  // exactly the required length
  EXPECT_EQ(text.Compare(WString(L"abcdeeeeeee")), 0);
}

TEST(StringBaseTest, AFailingAllocatorThrowsBadAllocationAndKeepsTheText) {
  WString text(L"abcd");
  const WString tail(L"efgh");
  FailTaskAllocationsForTest(0, 2);  // the preferred and the exact reallocation
  try {
    text.Append(tail);
    FAIL() << "no exception";
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  EXPECT_EQ(text.Compare(WString(L"abcd")), 0);
  // Assignment and copying have no smaller size to fall back on, so a single failure is enough to
  // make them throw.
  FailTaskAllocationsForTest(0, 1);
  EXPECT_THROW(text = L"a much longer text than before", std::bad_alloc);
  EXPECT_EQ(text.Compare(WString(L"abcd")), 0);
  FailTaskAllocationsForTest(0, 1);
  EXPECT_THROW(WString copy(text), std::bad_alloc);
  FailTaskAllocationsForTest(0, 0);
}

TEST(StringBaseTest, ConcatenationHasExactCapacity) {
  const WString a(L"ab");
  const WString sum = a + L"cde";
  EXPECT_EQ(sum.Compare(WString(L"abcde")), 0);
  // Exactly 2 + 3; appending in place would have asked for twice that.
  EXPECT_EQ(sum.Capacity(), 5u);
  EXPECT_EQ((L"x" + a).Compare(WString(L"xab")), 0);
  EXPECT_EQ((NString("n") + NString("m")).Compare(NString("nm")), 0);
}

TEST(StringBaseTest, NoCaseCompareOfAPiece) {
  const WString text(L"Content-Type: x");
  // Given a position and count, Compare ignores case, unlike the one-argument form. When one side
  // is a prefix of the other, length decides, so "Content" against "content-type" gives -1. A
  // fourth argument limits the other side too.
  EXPECT_EQ(text.Compare(0, 12, L"content-type"), 0);
  EXPECT_EQ(text.Compare(0, 7, L"CONTENT-TYPE", 7), 0);
  EXPECT_EQ(text.Compare(0, 7, L"content-type"), -1);  // shorter
  EXPECT_EQ(text.Compare(8, npos, L"a"), 1);
  EXPECT_EQ(text.CompareNoCase(WString(L"CONTENT")), 1);
}

TEST(StringBaseTest, MovedFromStringIsEmptyAndUsable) {
  WString source(L"abc");
  WString target(std::move(source));
  EXPECT_EQ(target.Compare(WString(L"abc")), 0);
  EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): the rule under test
  source.Append(L"x");
  EXPECT_EQ(source.Compare(WString(L"x")), 0);
}

TEST(StringBaseTest, LengthsPastTheByteLimitThrowOutOfRange) {
  // 2^30 wide characters need 2^32 bytes with the NUL: beyond 32 bits.
  EXPECT_THROW(WString(0x40000000u, L'x'), exception::OutOfRange);
  WString text(L"ab");
  // 2 + 0xFFFFFFFF wraps to 1 in 32 bits, so without a check on the sum this growth would look
  // like a request for a shorter text.
  EXPECT_THROW(text.Append(0xFFFFFFFFu, L'x'), exception::OutOfRange);
  EXPECT_EQ(text.Compare(WString(L"ab")), 0);
}

}  // namespace
}  // namespace hj::brx
