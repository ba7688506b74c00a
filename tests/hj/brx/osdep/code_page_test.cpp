/*
 * Checks the conversions between narrow and wide text: through the string classes, which must
 * bring arbitrary bytes back unchanged, and through the functions that return new arrays for a
 * named code page. Valid UTF-8 decodes to one wide character per code point, so the expectations
 * need a 32-bit wchar_t.
 */
#include "hj/brx/osdep/code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hj/brx/exception.h"
#include "hj/brx/string_base.h"

namespace hj::brx::osdep {
namespace {

struct RoundTripRow {
  const char* name;
  std::string narrow;
  std::wstring wide;  // the text the narrow bytes decode to
};

TEST(CodePageTest, NarrowWideNarrowKeepsEveryByte) {
  // A byte outside valid UTF-8 becomes 0xDC00 plus its value, so E9 gives DCE9 and converts back
  // to E9. ED B2 80 must not be decoded as a surrogate: it would give DC80, the form of a lone 80
  // byte, and come back as one byte instead of three.
  const RoundTripRow rows[] = {
      {"ASCII", "abc", L"abc"},
      {"two-byte UTF-8", "\xC3\xA9", L"\u00E9"},
      {"three-byte UTF-8", "\xE2\x82\xAC", L"\u20AC"},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", L"\U0001F600"},
      {"Latin-1 byte", "caf\xE9", std::wstring(L"caf") + wchar_t(0xDCE9)},
      {"lone continuation", "\x80", std::wstring(1, wchar_t(0xDC80))},
      {"overlong NUL", "\xC0\x80", std::wstring{wchar_t(0xDCC0), wchar_t(0xDC80)}},
      {"cut sequence at the end", "a\xE2\x82",
       std::wstring{L'a', wchar_t(0xDCE2), wchar_t(0xDC82)}},
      {"encoded surrogate", "\xED\xB2\x80",
       std::wstring{wchar_t(0xDCED), wchar_t(0xDCB2), wchar_t(0xDC80)}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80",
       std::wstring{wchar_t(0xDCF4), wchar_t(0xDC90), wchar_t(0xDC80), wchar_t(0xDC80)}},
      {"lead FF", "\xFF", std::wstring(1, wchar_t(0xDCFF))},
      {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const RoundTripRow& row : rows) {
    SCOPED_TRACE(row.name);
    const NString narrow(row.narrow.data(), static_cast<uint32_t>(row.narrow.size()));
    const WString wide(narrow);
    // Lengths are asserted first, so the memory comparison stays within both strings.
    ASSERT_EQ(wide.Length(), row.wide.size());
    EXPECT_EQ(std::wmemcmp(wide.c_str(), row.wide.data(), row.wide.size()), 0);
    const NString back(wide);
    ASSERT_EQ(back.Length(), row.narrow.size());
    EXPECT_EQ(std::memcmp(back.c_str(), row.narrow.data(), row.narrow.size()), 0);
  }
}

TEST(CodePageTest, WideWithoutANarrowFormBecomesAQuestionMark) {
  const wchar_t lone[] = {wchar_t(0xD800), L'x', wchar_t(0x110000), 0};
  EXPECT_STREQ(NString(lone).c_str(), "?x?");
  WString assigned;
  assigned = "\xC3\xA9t\xC3\xA9";  // narrow assignment converts
  EXPECT_EQ(assigned.Compare(WString(L"\u00E9t\u00E9")), 0);
}

TEST(CodePageTest, CodePageNames) {
  EXPECT_EQ(GetCodePageID(""), kCodePageSystem);
  EXPECT_EQ(GetCodePageID(nullptr), kCodePageSystem);
  EXPECT_EQ(GetCodePageID("US-ASCII"), kCodePageUsAscii);
  EXPECT_EQ(GetCodePageID("cp932"), kCodePageCp932);
  // Names are matched exactly, including case, and a blank is not an empty name.
  for (const char* name : {"us-ascii", "CP932", "UTF-8", " "}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(GetCodePageID(name), exception::InvalidLocale);
  }
}

TEST(CodePageTest, ConversionsIntoNewArrays) {
  const auto narrow = WideToAnsi(L"\u00E9a", 2, "");
  // The literal is split because "a" is a hex digit and would otherwise extend the \xA9 escape.
  EXPECT_STREQ(narrow.get(),
               "\xC3\xA9"
               "a");
  const auto ascii = WideToAnsi(L"\u00E9a", 2, "US-ASCII");
  EXPECT_STREQ(ascii.get(), "?a");
  const auto wide = AnsiToWide(
      "\xC3\xA9"
      "a",
      3, "");
  EXPECT_STREQ(wide.get(), L"\u00E9a");
  const auto wideAscii = AnsiToWide(
      "\xC3\xA9"
      "a",
      3, "US-ASCII");
  // Replacement works per input unit: the two bytes give two question marks here, while the single
  // wide character above gave one.
  EXPECT_STREQ(wideAscii.get(), L"??a");
  EXPECT_STREQ(AnsiToWide(nullptr, 0, "").get(), L"");
  // GetCodePageID knows this name, yet the conversion still refuses it.
  EXPECT_THROW(AnsiToWide("a", 1, "cp932"), exception::InvalidLocale);
  EXPECT_THROW(WideToAnsi(L"a", 1, "latin1"), exception::InvalidLocale);
}

}  // namespace
}  // namespace hj::brx::osdep
