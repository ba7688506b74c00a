/*
 * Checks which texts SarnURL accepts, the kind and elements it makes of them, and the error it
 * throws for the rest. For an accepted text, IsValid, PathKind and the constructor must agree. The
 * constructor is the stricter one: a text can pass IsValid and still be refused because an element
 * is empty.
 */
#include "hj/brx/sarn_url.h"

#include <gtest/gtest.h>

#include <string>

#include "hj/brx/exception.h"

namespace hj::brx {
namespace {

// The elements as one text: each element's separator (0 written as '|'),
// then its name, or "<..>" for a parent element.
std::wstring Describe(const SarnURL& url) {
  // For example, a\b becomes |a\b: the first element has no separator and gets the bar. The loop
  // also checks that isFirst is set on exactly the elements without a separator.
  std::wstring out;
  for (const SarnURL::Element& element : url.Elements()) {
    out += element.separator == 0 ? L'|' : element.separator;
    out += element.isParent ? std::wstring(L"<..>") : std::wstring(element.name.c_str());
    EXPECT_EQ(element.isFirst, element.separator == 0);
  }
  return out;
}

// The rows show four kinds: 1 for a named machine after two backslashes, 2 for the local machine
// written as a dot, 3 for a single leading backslash, and 4 for anything else, the empty text
// included.
struct AcceptRow {
  const char* name;
  const wchar_t* text;
  int32_t kind;
  const wchar_t* elements;
};

TEST(SarnURLTest, AcceptedNames) {
  // A dot separates elements only outside quotes and outside the machine's name, so \\my.host is
  // one element. Inside quotes, a doubled quote stands for one: 'it''s' gives it's. A final
  // backslash adds no element.
  const AcceptRow rows[] = {
      {"service state", L"\\\\.\\HJ_WebServices\\svc\\State", 2, L"|HJ_WebServices\\svc\\State"},
      {"root folder", L"\\\\.\\HJ_WebServices\\", 2, L"|HJ_WebServices"},
      {"blank inside a name", L"\\\\.\\HJ_WebServices\\svc\\Korlan Version", 2,
       L"|HJ_WebServices\\svc\\Korlan Version"},
      {"time statistics",
       L"\\\\.\\HJ_WebServices\\s\\Tavs\\Add\\_TimeStats\\LastInvokeDurationMsec", 2,
       L"|HJ_WebServices\\s\\Tavs\\Add\\_TimeStats\\LastInvokeDurationMsec"},
      {"named machine", L"\\\\host\\a", 1, L"|host\\a"},
      {"machine with dots", L"\\\\my.host", 1, L"|my.host"},
      {"machine alone", L"\\\\", 1, L""},
      {"local machine alone", L"\\\\.", 2, L""},
      {"items", L"a.b", 4, L"|a.b"},
      {"quoted", L"'it''s'", 4, L"|it's"},
      {"quoted then separator", L"'a.b'.c", 4, L"|a.b.c"},
      {"rooted", L"\\a\\b", 3, L"|a\\b"},
      {"root alone", L"\\", 3, L""},
      {"final backslash", L"a\\b\\", 4, L"|a\\b"},
      {"relative parent", L"..\\a", 4, L"|<..>\\a"},
      {"rooted parent", L"\\..\\a", 3, L"|<..>\\a"},
      {"empty", L"", 4, L""},
  };
  for (const AcceptRow& row : rows) {
    SCOPED_TRACE(row.name);
    const WString text(row.text);
    ASSERT_TRUE(SarnURL::IsValid(text));
    const SarnURL url(text);
    EXPECT_EQ(url.Kind(), row.kind);
    // PathKind gets the kind from the text alone, without a SarnURL object.
    EXPECT_EQ(SarnURL::PathKind(text), row.kind);
    EXPECT_EQ(Describe(url), row.elements);
  }
}

TEST(SarnURLTest, RefusedNamesThrowSyntaxErrorWithTheText) {
  const struct {
    const char* name;
    const wchar_t* text;
  } rows[] = {
      {"unterminated quote", L"'abc"},
      {"text after a quote", L"'a'b"},
      {"two backslashes inside", L"a\\\\b"},
      {"final dot", L"a.b."},
      {"two separators", L"a.\\b"},
      {"three leading backslashes", L"\\\\\\a"},
      {"dot after the first name behind the machine", L"\\\\.\\a.b"},
      {"character after the machine", L"\\\\.x"},
      {"slash in machine", L"\\\\ho/st"},
      {"separator after machine backslash", L"\\\\.\\\\a"},
      {"separator behind the first name", L"\\\\.\\a\\.b"},
      {"backslash after a parent group", L"..\\\\a"},
      {"name ending in a dot", L"\\\\.\\HJ_WebServices\\svc.\\State"},
      {"quote in a name", L"\\\\.\\HJ_WebServices\\it's\\State"},
      {"empty quoted name", L"''"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const WString text(row.text);
    try {
      SarnURL url(text);
      // Not FAIL, which would leave the test at once; this way the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const exception::SyntaxError& error) {
      // The message depends on where the text was refused: a text that breaks the syntax is quoted
      // after the error's name, while one that passes IsValid yields the bare name.
      if (SarnURL::IsValid(text)) {
        EXPECT_STREQ(error.what(), "SyntaxError");  // valid, but an element is empty
      } else {
        EXPECT_EQ(std::string(error.what()), "SyntaxError: " + std::string(NString(text).c_str()));
      }
      // The status code is the same for both messages.
      EXPECT_EQ(error.StatusCode(), kStatusSyntaxError);
    }
  }
}

}  // namespace
}  // namespace hj::brx
