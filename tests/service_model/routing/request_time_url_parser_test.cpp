/*
 * Splits request paths into segments with the parser and checks the status code, the segment texts
 * and their types. A table covers slashes, characters with a meaning in templates and refused
 * paths; separate tests cover an embedded NUL and very long paths. Refused paths are expected to
 * leave no segments.
 */
#include "service_model/routing/request_time_url_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar_test_text.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

using test::ElementsText;

struct PathRow {
  const char* name;
  const wchar_t* path;
  bool accepted;
  const char* segments;  // "a|b|c"
};

const PathRow kPathRows[] = {
    {"doubled and trailing slashes add nothing", L"/a//b/", true, "a|b"},
    {"lone slash", L"/", true, ""},
    {"slashes only", L"///", true, ""},
    {"five segments", L"/shop/berlin/orders/4711/7", true, "shop|berlin|orders|4711|7"},
    {"surrounding slashes", L"///a///", true, "a"},
    {"template characters are plain text", L"/:id/*rest", true, ":id|*rest"},
    {"any byte but a slash", L"/a b/%20/?x=1&y/~\t\\", true, "a b|%20|?x=1&y|~\t\\"},
    {"non-ASCII", L"/caf\u00e9/\u65e5\u672c/\U0001F600", true, "caf\u00e9|\u65e5\u672c|\U0001F600"},
    {"empty path", L"", false, ""},
    {"no leading slash", L"a/b", false, ""},
    {"leading blank", L" /a", false, ""},
};

TEST(RequestTimeURLParser, AcceptsAndRefusesPaths) {
  for (const PathRow& row : kPathRows) {
    SCOPED_TRACE(row.name);
    RequestTimeURLParser parser;
    hj::brx::StatusChain status;
    parser.parse(hj::brx::WString(row.path), status);
    EXPECT_EQ(status.code, row.accepted ? 0 : kStatusParseFailure);
    EXPECT_EQ(ElementsText(parser.elements()), row.segments);
    // The joined text alone cannot tell a fixed segment ":id" from a variable "id", since both
    // print as ":id". Checking the type closes that gap: a request path has no variables or wild
    // cards.
    for (const RoutingTemplateElement& element : parser.elements()) {
      EXPECT_EQ(element.type, RoutingTemplateElement::kFixed);
    }
  }
}

TEST(RequestTimeURLParser, KeepsAnEmbeddedNulInItsSegment) {
  // The length 6 is passed explicitly because a length taken from the terminator would end at the
  // NUL after "/a". The first segment is then 'a', NUL, 'b', three characters long.
  const wchar_t path[] = L"/a\0b/c";
  RequestTimeURLParser parser;
  hj::brx::StatusChain status;
  parser.parse(hj::brx::WString(path, 6), status);
  EXPECT_EQ(status.code, 0);
  ASSERT_EQ(parser.elements().size(), 2u);
  EXPECT_EQ(parser.elements()[0].text.Length(), 3u);
}

TEST(RequestTimeURLParser, ParsesVeryLongPathsWithoutRecursion) {
  // 524288 slashes and no segment: the path is accepted and the element list stays empty.
  const std::wstring slashes(1u << 19, L'/');
  RequestTimeURLParser empty;
  hj::brx::StatusChain status;
  empty.parse(hj::brx::WString(slashes.c_str(), static_cast<uint32_t>(slashes.size())), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(empty.elements().empty());

  std::wstring path;
  // Many short segments, 200000 characters in all, stress the number of elements rather than their
  // length.
  for (int i = 0; i < 50000; ++i) path += L"/seg";
  RequestTimeURLParser many;
  many.parse(hj::brx::WString(path.c_str(), static_cast<uint32_t>(path.size())), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(many.elements().size(), 50000u);

  // The opposite case, one segment of 524288 characters; the leading slash is not part of its
  // length.
  const std::wstring oneSegment = L"/" + std::wstring(1u << 19, L'x');
  RequestTimeURLParser single;
  single.parse(hj::brx::WString(oneSegment.c_str(), static_cast<uint32_t>(oneSegment.size())),
               status);
  EXPECT_EQ(status.code, 0);
  ASSERT_EQ(single.elements().size(), 1u);
  EXPECT_EQ(single.elements()[0].text.Length(), 1u << 19);
}

}  // namespace
}  // namespace belmix
