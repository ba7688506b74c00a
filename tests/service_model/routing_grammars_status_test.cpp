// The status rules that the three routing grammars share.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "service_model/default_string_parser.h"
#include "service_model/request_time_url_parser.h"
#include "service_model/routing_template_parser.h"
#include "service_model/service_model_status.h"

namespace belmix {
namespace {

// Parses text with a fresh parser and answers how many results it appended.
using ParseFn = std::function<size_t(const hj::brx::WString&, hj::brx::StatusChain&)>;

// Ties a grammar to one accepted and one refused text, so that the loops below need no knowledge
// of the separate parser classes.
struct GrammarRow {
  const char* name;
  ParseFn parse;
  const wchar_t* valid;
  const wchar_t* invalid;
};

// Each lambda hides one parser's interface behind the same call and reduces its results to a
// count. A grammar added here is held to all three status rules at once.
const GrammarRow kGrammarRows[] = {
    {"routing template",
     [](const hj::brx::WString& text, hj::brx::StatusChain& status) {
       // The parser lives only for this call, so the count can't include elements of an earlier
       // parse.
       RoutingTemplateParser parser;
       parser.parse(text, status);
       return parser.elements().size();
     },
     L"/a/:b/*c", L"/a//b"},
    {"default string",
     [](const hj::brx::WString& text, hj::brx::StatusChain& status) {
       DefaultStringParser parser;
       // This grammar appends to a list that the caller owns, unlike the other two, which keep
       // their elements in the parser. The list therefore starts empty here.
       DefaultStringParser::Pairs pairs;
       parser.parse(pairs, text, status);
       return pairs.size();
     },
     LR"(:a="1", :b="2")", LR"(:a="1",)"},
    {"request path",
     [](const hj::brx::WString& text, hj::brx::StatusChain& status) {
       RequestTimeURLParser parser;
       parser.parse(text, status);
       return parser.elements().size();
     },
     L"/a/b", L"a/b"},
};

TEST(RoutingGrammars, LeaveAnErrorStatusAndTheOutputAlone) {
  for (const GrammarRow& row : kGrammarRows) {
    SCOPED_TRACE(row.name);
    hj::brx::StatusChain status;
    // The error is set before any parse, as if an earlier step in a chain of calls had failed.
    status.SetError(-42);
    EXPECT_EQ(row.parse(hj::brx::WString(row.valid), status), 0u);
    // The refused text would normally set kStatusParseFailure. The check of -42 below shows that
    // the first error wins.
    EXPECT_EQ(row.parse(hj::brx::WString(row.invalid), status), 0u);
    EXPECT_EQ(status.code, -42);
  }
}

TEST(RoutingGrammars, FailureSetsItsCodeAndDropsTheDescription) {
  for (const GrammarRow& row : kGrammarRows) {
    SCOPED_TRACE(row.name);
    hj::brx::StatusChain status;
    // The old description belongs to an earlier event. If it survived the failure, it would be
    // read as the reason for the new code.
    status.CreateDescription(L"older text");
    // Only the status matters here; a refused template may still have counted the elements before
    // its failure point.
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
    // A count above zero shows that the parse really ran with code 7 in the status, so the
    // unchanged code isn't just the result of an early return.
    EXPECT_GT(row.parse(hj::brx::WString(row.valid), status), 0u);
    EXPECT_EQ(status.code, 7);
    EXPECT_STREQ(status.DescriptionText(), L"kept");
  }
}

}  // namespace
}  // namespace belmix
