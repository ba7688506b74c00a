/*
 * Checks reading strings stored as a four-byte little-endian count followed by that many UTF-8
 * bytes. Deserialize takes the cursor by reference and on success moves it past what it read, so
 * strings can be read back to back. On failure both the cursor and the target keep their old
 * values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hj/brx/exception.h"
#include "hj/brx/string_base.h"

namespace hj::brx {
namespace {

// A short buffer means that the count or the bytes it promises do not fit; a bad sequence means
// that the bytes are there but do not decode.
enum class Outcome { kText, kShortBuffer, kBadSequence };

struct DeserializeRow {
  const char* name;
  std::vector<uint8_t> bytes;
  Outcome outcome;
  const wchar_t* text;  // for kText
};

TEST(StringDeserializeTest, ReadsCountedUtf8OrThrowsWithoutReadingPastTheEnd) {
  // The count is in bytes: 5 covers two characters of two and three bytes. A count of 1 before C3
  // A9 ends the text inside the character although its second byte is in the buffer. With
  // 0xFFFFFFFF, adding the 4 header bytes in 32 bits would wrap to 3 and seem to fit.
  const DeserializeRow rows[] = {
      {"three ASCII bytes", {3, 0, 0, 0, 'a', 'b', 'c'}, Outcome::kText, L"abc"},
      {"empty string", {0, 0, 0, 0}, Outcome::kText, L""},
      {"two- and three-byte sequences",
       {5, 0, 0, 0, 0xC3, 0xA9, 0xE2, 0x82, 0xAC},
       Outcome::kText,
       L"\u00E9\u20AC"},
      {"bytes after the string stay", {1, 0, 0, 0, 'x', 'y', 'z'}, Outcome::kText, L"x"},
      {"fewer than four bytes", {3, 0, 0}, Outcome::kShortBuffer, nullptr},
      {"no bytes", {}, Outcome::kShortBuffer, nullptr},
      {"count one past the buffer", {4, 0, 0, 0, 'a', 'b', 'c'}, Outcome::kShortBuffer, nullptr},
      {"count of 4 GiB - 1", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, Outcome::kShortBuffer, nullptr},
      {"count with high byte only", {0, 0, 0, 0x80, 'a'}, Outcome::kShortBuffer, nullptr},
      {"invalid sequence", {2, 0, 0, 0, 0xC0, 0x80}, Outcome::kBadSequence, nullptr},
      {"sequence cut by the count", {1, 0, 0, 0, 0xC3, 0xA9}, Outcome::kBadSequence, nullptr},
  };
  for (const DeserializeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // An exactly sized heap copy, so AddressSanitizer sees any read past the end.
    std::vector<uint8_t> buffer(row.bytes);
    // data() of an empty vector may be null, so a literal supplies a valid address with begin
    // equal to end.
    const uint8_t* begin = buffer.empty() ? reinterpret_cast<const uint8_t*>("") : buffer.data();
    const uint8_t* cursor = begin;
    WString target(L"previous");
    switch (row.outcome) {
      case Outcome::kText:
        target.Deserialize(cursor, begin + buffer.size());
        EXPECT_EQ(target.Compare(WString(row.text)), 0);
        EXPECT_EQ(target.c_str()[target.Length()], L'\0');
        // The first byte alone is the count here, because the good rows stay below 256.
        EXPECT_EQ(cursor - begin, 4 + static_cast<ptrdiff_t>(buffer[0]));
        break;
      case Outcome::kShortBuffer:
        EXPECT_THROW(target.Deserialize(cursor, begin + buffer.size()),
                     exception::DeserializationError);
        break;
      case Outcome::kBadSequence:
        EXPECT_THROW(target.Deserialize(cursor, begin + buffer.size()), exception::InvalidSequence);
        break;
    }
    if (row.outcome != Outcome::kText) {
      EXPECT_EQ(cursor, begin);
      EXPECT_EQ(target.Compare(WString(L"previous")), 0);
    }
  }
}

TEST(StringDeserializeTest, ReadsConsecutiveStrings) {
  const std::vector<uint8_t> buffer = {1, 0, 0, 0, 'a', 0, 0, 0, 0, 2, 0, 0, 0, 'b', 'c'};
  const uint8_t* cursor = buffer.data();
  const uint8_t* end = buffer.data() + buffer.size();
  WString first, second, third;
  first.Deserialize(cursor, end);
  second.Deserialize(cursor, end);
  third.Deserialize(cursor, end);
  EXPECT_EQ(cursor, end);
  EXPECT_EQ(first.Compare(WString(L"a")), 0);
  EXPECT_TRUE(second.IsEmpty());
  EXPECT_EQ(third.Compare(WString(L"bc")), 0);
  // At the end there are no four bytes for a count, which is an error and not an empty string.
  EXPECT_THROW(third.Deserialize(cursor, end), exception::DeserializationError);
}

}  // namespace
}  // namespace hj::brx
