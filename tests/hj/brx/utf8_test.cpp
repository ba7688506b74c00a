/*
 * Checks decoding UTF-8 to wide characters for sequences of one to three bytes, which reach up to
 * U+FFFF. One function measures, one returns the terminated text and one handles a single
 * sequence. Measuring and converting have to refuse the same input, since a length that accepted
 * bad bytes would not match the text.
 */
#include "hj/brx/utf8.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

#include "hj/brx/exception.h"

namespace hj::brx {
namespace {

struct DecodeRow {
  const char* name;
  std::vector<uint8_t> bytes;
  const wchar_t* text;  // null: InvalidSequence
  uint32_t length;
};

TEST(Utf8Test, DecodesOneToThreeByteSequencesAndRefusesTheRest) {
  // C0 and C1 could only start values below 0x80, which fit one byte. After E0 the second byte has
  // to be at least A0: E0 9F BF would be 0x7FF, which fits two bytes. Four-byte sequences are
  // refused even when well formed.
  const DecodeRow rows[] = {
      {"ASCII", {0x61, 0x62}, L"ab", 2},
      {"two bytes", {0xC3, 0xA9}, L"\u00E9", 1},
      {"three bytes", {0xE2, 0x82, 0xAC}, L"\u20AC", 1},
      {"mixed", {0x61, 0xC3, 0xA9, 0x62}, L"a\u00E9b", 3},
      {"smallest two-byte", {0xC2, 0x80}, L"\u0080", 1},
      {"smallest three-byte after E0", {0xE0, 0xA0, 0x80}, L"\u0800", 1},
      {"largest three-byte", {0xEF, 0xBF, 0xBF}, L"\uFFFF", 1},
      {"overlong NUL", {0xC0, 0x80}, nullptr, 0},
      {"overlong C1", {0xC1, 0xBF}, nullptr, 0},
      {"overlong three-byte", {0xE0, 0x80, 0x80}, nullptr, 0},
      {"overlong three-byte below 0x800", {0xE0, 0x9F, 0xBF}, nullptr, 0},
      {"four-byte sequence", {0xF0, 0x9F, 0x98, 0x80}, nullptr, 0},
      {"lead F8", {0xF8, 0x80, 0x80, 0x80, 0x80}, nullptr, 0},
      {"lone continuation byte", {0x80}, nullptr, 0},
      {"continuation as lead in pair", {0xBF, 0xBF}, nullptr, 0},
      {"text ending in a lead byte", {0x61, 0xC3}, nullptr, 0},
      {"three-byte cut after two", {0xE2, 0x82}, nullptr, 0},
      {"bad second byte", {0xC3, 0x41}, nullptr, 0},
      {"bad third byte", {0xE2, 0x82, 0x41}, nullptr, 0},
      {"bad sequence after good text", {0x61, 0x62, 0xFF}, nullptr, 0},
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> bytes(row.bytes);  // exact heap size for AddressSanitizer
    const auto count = static_cast<uint32_t>(bytes.size());
    if (row.text == nullptr) {
      EXPECT_THROW(Utf8ToWideLength(bytes.data(), count), exception::InvalidSequence);
      EXPECT_THROW(Utf8ToWide(bytes.data(), count), exception::InvalidSequence);
      continue;
    }
    EXPECT_EQ(Utf8ToWideLength(bytes.data(), count), row.length);
    const auto text = Utf8ToWide(bytes.data(), count);
    EXPECT_STREQ(text.get(), row.text);
  }
}

TEST(Utf8Test, EncodedSurrogateDecodesToItsCodeUnit) {
  const uint8_t bytes[] = {0xED, 0xA0, 0x80};
  // The bits give 0xD << 12 plus 0x20 << 6, that is 0xD800; a lone surrogate passes through
  // unchanged.
  EXPECT_EQ(Utf8ToWide(bytes, 3)[0], static_cast<wchar_t>(0xD800));
}

TEST(Utf8Test, NullAndEmptyInput) {
  // A null pointer counts as empty whatever the count says, and converting it still returns a
  // terminated text.
  EXPECT_EQ(Utf8ToWideLength(nullptr, 5), 0u);
  EXPECT_EQ(Utf8ToWide(nullptr, 0)[0], L'\0');
  const uint8_t nul[] = {0x00};
  EXPECT_EQ(Utf8ToWideLength(nul, 1), 1u);  // an embedded NUL is one character
}

TEST(Utf8Test, DecodeCharReportsTheSequenceLength) {
  const uint8_t bytes[] = {0xE2, 0x82, 0xAC};
  wchar_t out = L'x';
  // The return value is the number of bytes used, the same in both modes, so a counting pass and a
  // storing pass advance alike.
  EXPECT_EQ(Utf8DecodeChar(&out, bytes, bytes + 3, true), 3u);
  EXPECT_EQ(out, L'x');  // countOnly stores nothing
  EXPECT_EQ(Utf8DecodeChar(&out, bytes, bytes + 3, false), 3u);
  EXPECT_EQ(out, L'\u20AC');
}

}  // namespace
}  // namespace hj::brx
