// The status rules that the three routing grammars share.
#include <gtest/gtest.h>

#include "grammar_test_text.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

// One grammar with a text it accepts and a text it refuses, so that each status rule runs against
// all three grammars in the same way.
struct GrammarRow {
  const char* name;
  // Answers how many results the parse appended; the tests compare that number with zero.
  test::CountingParse parse;
  const wchar_t* valid;
  const wchar_t* invalid;
};

// The refused texts fail at different places: an empty segment after "a", a comma with no pair
// after it, and a path without its leading slash.
const GrammarRow kGrammarRows[] = {
    {"routing template", test::ParseTemplate, L"/a/:b/*c", L"/a//b"},
    {"default string", test::ParseDefaults, LR"(:a="1", :b="2")", LR"(:a="1",)"},
    {"request path", test::ParsePath, L"/a/b", L"a/b"},
};

TEST(RoutingGrammars, LeaveAnErrorStatusAndTheOutputAlone) {
  for (const GrammarRow& row : kGrammarRows) {
    SCOPED_TRACE(row.name);
    hj::brx::StatusChain status;
    status.SetError(-42);
    // Even the valid text must yield nothing, which shows that the parser checks the incoming
    // status before it appends anything.
    EXPECT_EQ(row.parse(hj::brx::WString(row.valid), status), 0u);
    EXPECT_EQ(row.parse(hj::brx::WString(row.invalid), status), 0u);
    EXPECT_EQ(status.code, -42);
  }
}

TEST(RoutingGrammars, FailureSetsItsCodeAndDropsTheDescription) {
  for (const GrammarRow& row : kGrammarRows) {
    SCOPED_TRACE(row.name);
    hj::brx::StatusChain status;
    status.CreateDescription(L"older text");
    // The count is not checked, because a refused parse may keep what it appended before the
    // failure, as "/a//b" keeps "a".
    row.parse(hj::brx::WString(row.invalid), status);
    EXPECT_EQ(status.code, kStatusParseFailure);
    EXPECT_EQ(status.description, nullptr);
  }
}

TEST(RoutingGrammars, SuccessLeavesTheStatusAsItWas) {
  for (const GrammarRow& row : kGrammarRows) {
    SCOPED_TRACE(row.name);
    hj::brx::StatusChain status;
    status.SetCode(7);  // a warning is not an error
    status.CreateDescription(L"kept");
    EXPECT_GT(row.parse(hj::brx::WString(row.valid), status), 0u);
    EXPECT_EQ(status.code, 7);
    EXPECT_STREQ(status.DescriptionText(), L"kept");
  }
}

}  // namespace
}  // namespace belmix
