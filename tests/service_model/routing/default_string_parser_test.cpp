/*
 * Runs default strings such as :a="1",:b="2" through the parser and compares both the status code
 * and the pairs it yields. A table covers the edges of the grammar, with a fresh parser, pair list
 * and status for each row; further tests cover a list that already holds a pair and very long
 * input. Pairs are compared as one joined text, so their order and number are checked along with
 * their content.
 */
#include "service_model/routing/default_string_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar_test_text.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

using test::PairsText;

struct DefaultStringRow {
  const char* name;
  const wchar_t* text;
  bool accepted;
  // Pairs as "name=value|..."; for a refused text, those appended before the
  // failure point.
  const char* pairs;
};

// A pair counts as soon as its value is closed, even when the text is refused further on: :a="1",
// is refused for its trailing comma but still leaves a=1, while :a="1\") leaves nothing because
// the escaped quote does not close the value. Escapes are checked but copied as written, so \X7f
// comes out as the same four characters and \x80 is refused.
const DefaultStringRow kDefaultStringRows[] = {
    {"one pair", LR"(:a="1")", true, "a=1"},
    {"two pairs keep their order", LR"(:b="2",:a="1")", true, "b=2|a=1"},
    {"blanks and tabs around every part", L" \t:a \t= \t\"1\" \t, \t:b\t=\"2\"\t ", true,
     "a=1|b=2"},
    {"empty value", LR"(:a="")", true, "a="},
    {"name characters", LR"(:Az_09="x")", true, "Az_09=x"},
    {"backslash-quote stays verbatim", LR"(:a="x\"y")", true, R"(a=x\"y)"},
    {"backslash-quote at the start", LR"(:a="\"")", true, R"(a=\")"},
    {"escapes are not decoded", LR"(:a="\n\t\\\x41\101\q")", true, R"(a=\n\t\\\x41\101\q)"},
    {"octal beyond a char keeps its digits", LR"(:a="\200")", true, R"(a=\200)"},
    {"upper-case hex escape", LR"(:a="\X7f")", true, R"(a=\X7f)"},
    {"quote-like characters inside", LR"(:a="x,=:y'")", true, "a=x,=:y'"},
    {"blanks and tabs inside the quotes", L":a=\" \tx \"", true, "a= \tx "},
    {"non-ASCII value", L":a=\"caf\u00e9\"", true, "a=caf\u00e9"},
    {"empty text", L"", false, ""},
    {"blanks only", L" \t ", false, ""},
    {"trailing comma", LR"(:a="1",)", false, "a=1"},
    {"trailing comma after two pairs", LR"(:a="1",:b="2", )", false, "a=1|b=2"},
    {"leading comma", LR"(,:a="1")", false, ""},
    {"double comma", LR"(:a="1",,:b="2")", false, "a=1"},
    {"pairs without a comma", LR"(:a="1" :b="2")", false, "a=1"},
    {"missing colon", LR"(a="1")", false, ""},
    {"blank between colon and name", LR"(: a="1")", false, ""},
    {"missing name", LR"(:="1")", false, ""},
    {"missing equals sign", LR"(:a "1")", false, ""},
    {"unquoted value", LR"(:a=1)", false, ""},
    {"single quotes", LR"(:a='1')", false, ""},
    {"unterminated value", LR"(:a="1)", false, ""},
    {"backslash-quote does not end the value", LR"(:a="1\")", false, ""},
    {"hex escape beyond a char", LR"(:a="\x80")", false, ""},
    {"hex escape without digits", LR"(:a="\x")", false, ""},
    {"newline is not a blank", L":a=\"1\"\n", false, "a=1"},
    {"carriage return is not a blank", L"\r:a=\"1\"", false, ""},
    {"non-ASCII name", L":\u00e9=\"1\"", false, ""},
    {"dash in a name", LR"(:a-b="1")", false, ""},
};

TEST(DefaultStringParser, AcceptsAndRefusesDefaultStrings) {
  for (const DefaultStringRow& row : kDefaultStringRows) {
    SCOPED_TRACE(row.name);
    DefaultStringParser parser;
    DefaultStringParser::Pairs pairs;
    hj::brx::StatusChain status;
    parser.parse(pairs, hj::brx::WString(row.text), status);
    EXPECT_EQ(status.code, row.accepted ? 0 : kStatusParseFailure);
    // Compared for refused rows too, which pins down how far the parser got before it failed.
    EXPECT_EQ(PairsText(pairs), row.pairs);
  }
}

TEST(DefaultStringParser, AppendsToTheCallersPairs) {
  DefaultStringParser::Pairs pairs;
  // The parser must neither clear the list nor put its own pairs in front, so the earlier entry
  // has to come out first.
  pairs.emplace_back(hj::brx::WString(L"kept"), hj::brx::WString(L"0"));
  DefaultStringParser parser;
  hj::brx::StatusChain status;
  parser.parse(pairs, hj::brx::WString(LR"(:a="1")"), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(PairsText(pairs), "kept=0|a=1");
}

TEST(DefaultStringParser, ParsesVeryLongTextsWithoutRecursion) {
  std::wstring list = LR"(:a="1")";
  // One pair up front plus 30000 repeats give the 30001 pairs expected below; a parser that used a
  // stack frame for each pair would risk running out of stack here.
  for (int i = 0; i < 30000; ++i) list += LR"(, :b="2")";
  DefaultStringParser parser;
  DefaultStringParser::Pairs pairs;
  hj::brx::StatusChain status;
  parser.parse(pairs, hj::brx::WString(list.c_str(), static_cast<uint32_t>(list.size())), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(pairs.size(), 30001u);

  std::wstring escapes = L":a=\"";
  // Each repeat is an escaped quote, so the value is never closed. The parser has to read 200000
  // characters before it can refuse the text, and no pair may be left behind.
  for (int i = 0; i < 100000; ++i) escapes += LR"(\")";
  DefaultStringParser::Pairs unterminated;
  // The parser and the status are used a second time here, so a successful parse must not disturb
  // the next one.
  parser.parse(unterminated,
               hj::brx::WString(escapes.c_str(), static_cast<uint32_t>(escapes.size())), status);
  EXPECT_EQ(status.code, kStatusParseFailure);
  EXPECT_TRUE(unterminated.empty());
}

}  // namespace
}  // namespace belmix
