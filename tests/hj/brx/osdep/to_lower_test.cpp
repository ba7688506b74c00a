/*
 * Checks that ToLower turns a WString into lower case in place, accented and Greek letters
 * included, and leaves digits, punctuation and empty text as they were.
 */
#include "hj/brx/osdep/to_lower.h"

#include <gtest/gtest.h>

namespace hj::brx::osdep {
namespace {

TEST(ToLowerTest, LowerCasesInPlaceWithoutTheLocale) {
  struct Row {
    const wchar_t* text;
    const wchar_t* lower;
  } rows[] = {
      {L"ABC def", L"abc def"},
      {L"\u00C9T\u00C9", L"\u00E9t\u00E9"},
      {L"\u03A3\u03C2", L"\u03C3\u03C2"},  // final sigma stays: lower case, not a fold
      {L"1_2-3", L"1_2-3"},
      {L"", L""},
  };
  for (const Row& row : rows) {
    WString text(row.text);
    ToLower(text);
    EXPECT_EQ(text.Compare(WString(row.lower)), 0);
  }
}

}  // namespace
}  // namespace hj::brx::osdep
