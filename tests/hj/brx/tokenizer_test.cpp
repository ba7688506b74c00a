/*
 * Checks splitting a text at any character of a delimiter set, asking hasMoreTokens before each
 * nextToken. When empty tokens are returned, n delimiters give n + 1 tokens, so empty text gives
 * one. When they are not, delimiters at the ends and in runs leave no trace.
 */
#include "hj/brx/tokenizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace hj::brx {
namespace {

struct TokenRow {
  const char* name;
  const wchar_t* text;
  const wchar_t* delimiters;
  bool returnEmpty;
  std::vector<const wchar_t*> tokens;
};

TEST(TokenizerTest, SplitsAtEachDelimiterCharacter) {
  const TokenRow rows[] = {
      {"empty field skipped", L"a,,b", L",", false, {L"a", L"b"}},
      {"empty field kept", L"a,,b", L",", true, {L"a", L"", L"b"}},
      {"trailing delimiter kept", L"a,", L",", true, {L"a", L""}},
      {"trailing delimiter skipped", L"a,", L",", false, {L"a"}},
      {"leading delimiters skipped", L";;a;b", L";", false, {L"a", L"b"}},
      {"leading delimiter kept", L";a", L";", true, {L"", L"a"}},
      {"several delimiters", L"a b\tc", L" \t", false, {L"a", L"b", L"c"}},
      {"empty text", L"", L",", false, {}},
      {"empty text with empty tokens", L"", L",", true, {L""}},
      {"only delimiters", L",,", L",", false, {}},
      {"no delimiter in text", L"abc", L",", false, {L"abc"}},
  };
  for (const TokenRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Both strings are temporaries that end with this statement, so the tokenizer cannot rely on
    // references to them.
    Tokenizer<WString> tokenizer(WString(row.text), WString(row.delimiters), row.returnEmpty);
    std::vector<WString> tokens;
    while (tokenizer.hasMoreTokens()) {
      tokens.push_back(tokenizer.nextToken());
      // Checked inside the loop so that a tokenizer that never finishes fails here and does not
      // run on.
      ASSERT_LE(tokens.size(), row.tokens.size());
    }
    ASSERT_EQ(tokens.size(), row.tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
      EXPECT_EQ(tokens[i].Compare(WString(row.tokens[i])), 0) << i;
  }
}

}  // namespace
}  // namespace hj::brx
