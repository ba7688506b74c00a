/*
 * Checks which routing templates the parser accepts and which elements it leaves behind. A table
 * drives most cases: each text is parsed by a fresh parser, and the status and the elements,
 * flattened to one string, are compared with the row. Refused texts are compared too, so the
 * elements appended before the failure point are part of the tested behaviour. Two further tests
 * cover what the table can't express: a NUL inside the text and a template of 131072 segments.
 */
#include "service_model/routing/routing_template_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar_test_text.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

using test::ElementsText;

// One template text with its verdict. The name labels the row in a failure message, since all rows
// share one test body.
struct TemplateRow {
  const char* name;
  const wchar_t* text;
  bool accepted;
  // Elements as "fixed|:variable|*wildcard"; for a refused template, those
  // appended before the failure point.
  const char* elements;
};

// An element is appended as soon as its own text ends, before the next character is judged. So
// "/:a-b" leaves ":a" although the dash then refuses the template, while "/:" leaves nothing
// because no name was read. One trailing slash is accepted, even after the wild card, but a second
// one is an empty segment and refused.
const TemplateRow kTemplateRows[] = {
    {"empty text", L"", true, ""},
    {"lone slash", L"/", true, ""},
    {"fixed, variable and wild card", L"/a/:b/*c", true, "a|:b|*c"},
    {"trailing slash after a variable", L"/items/:id/", true, "items|:id"},
    {"trailing slash after fixed text", L"/a/", true, "a"},
    {"trailing slash after the wild card", L"/a/*rest/", true, "a|*rest"},
    {"lone wild card", L"/*all", true, "*all"},
    {"three variables and a wild card", L"/shop/:store/orders/:order/:line/*rest", true,
     "shop|:store|orders|:order|:line|*rest"},
    {"name characters", L"/:Az_09/*Z_9", true, ":Az_09|*Z_9"},
    {"dash inside fixed text", L"/x-y", true, "x-y"},
    {"star inside fixed text", L"/a*b", true, "a*b"},
    {"every fixed-text character", L"/aZ0$.+!_'(),*-", true, "aZ0$.+!_'(),*-"},
    {"punctuation may start fixed text", L"/$x/(y)/'z'/,", true, "$x|(y)|'z'|,"},
    {"segment after the wild card", L"/a/*rest/b", false, "a|*rest"},
    {"two wild cards", L"/*a/*b", false, "*a"},
    {"two slashes after the wild card", L"/a/*rest//", false, "a|*rest"},
    {"empty segment", L"/a//b", false, "a"},
    {"double slash alone", L"//", false, ""},
    {"two trailing slashes", L"/a//", false, "a"},
    {"no leading slash", L"items/:id", false, ""},
    {"dash first", L"/-x", false, ""},
    {"star first without a name", L"/*", false, ""},
    {"variable without a name", L"/:", false, ""},
    {"dash in a variable name", L"/:a-b", false, ":a"},
    {"dash in a wild-card name", L"/*a-b", false, "*a"},
    {"colon inside fixed text", L"/a:b", false, "a"},
    {"blank", L"/a b", false, "a"},
    {"leading blank", L" /a", false, ""},
    {"tab", L"/a\t", false, "a"},
    {"percent", L"/a%20", false, "a"},
    {"tilde", L"/~a", false, ""},
    {"equals sign", L"/a=b", false, "a"},
    {"ampersand", L"/a&b", false, "a"},
    {"question mark", L"/a?b", false, "a"},
    {"backslash", L"/a\\b", false, "a"},
    {"non-ASCII letter", L"/caf\u00e9", false, "caf"},
    {"non-ASCII variable name", L"/:\u00e9", false, ""},
};

TEST(RoutingTemplateParser, AcceptsAndRefusesTemplates) {
  for (const TemplateRow& row : kTemplateRows) {
    SCOPED_TRACE(row.name);
    // A new parser and status for each row keep the elements or the error of one row from reaching
    // the next.
    RoutingTemplateParser parser;
    hj::brx::StatusChain status;
    parser.parse(hj::brx::WString(row.text), status);
    EXPECT_EQ(status.code, row.accepted ? 0 : kStatusParseFailure);
    EXPECT_EQ(ElementsText(parser.elements()), row.elements);
  }
}

TEST(RoutingTemplateParser, RefusesAnEmbeddedNul) {
  const wchar_t text[] = L"/a\0b";
  RoutingTemplateParser parser;
  hj::brx::StatusChain status;
  // The length 4 takes in the slash, the "a", the NUL and the "b". Without it the text would end
  // at the NUL and be the valid template "/a".
  parser.parse(hj::brx::WString(text, 4), status);
  EXPECT_EQ(status.code, kStatusParseFailure);
}

TEST(RoutingTemplateParser, ParsesAVeryLongTemplateWithoutRecursion) {
  // 131072 segments are enough to exhaust a usual stack if the parser recursed once per segment.
  const uint32_t segments = 1u << 17;
  std::wstring text;
  // Even indexes add fixed text and odd ones a variable. The last index, 131071, is odd, which is
  // why the last element must be a variable.
  for (uint32_t i = 0; i < segments; ++i) text += i % 2 ? L"/:v" : L"/f";
  RoutingTemplateParser parser;
  hj::brx::StatusChain status;
  parser.parse(hj::brx::WString(text.c_str(), static_cast<uint32_t>(text.size())), status);
  EXPECT_EQ(status.code, 0);
  ASSERT_EQ(parser.elements().size(), segments);
  EXPECT_EQ(parser.elements().back().type, RoutingTemplateElement::kVariable);

  // A tilde can't start a segment, so the refusal comes only after all the earlier segments were
  // parsed, and giving up that late must not recurse either.
  text += L"/~";
  RoutingTemplateParser refusing;
  // The status can be reused only because the first parse left it at 0; with an error in it the
  // parser would not run.
  refusing.parse(hj::brx::WString(text.c_str(), static_cast<uint32_t>(text.size())), status);
  EXPECT_EQ(status.code, kStatusParseFailure);
}

}  // namespace
}  // namespace belmix
