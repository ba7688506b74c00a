#include "service_model/common/web_service_constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service_model/rendering/rendering_fixtures.h"
#include "support/tav_builder.h"

namespace belmix {
namespace {

using hj::brx::WString;

TEST(WebServiceConstants, ServiceTypeFromName) {
  struct Row {
    const wchar_t* text;
    uint32_t type;
  };
  const Row rows[] = {
      {L"Zorv_REST", 1},  {L"zorv_rest", 1}, {L"ZORV_rest", 1}, {L"c_rest", 2},     {L"SOAPRPC", 3},
      {L"soapdoclit", 4}, {L"INVALID", 5},   {L"Zorv", 5},      {L"Zorv_REST ", 5}, {L"", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(hj::brx::NString(WString(row.text)).c_str());
    EXPECT_EQ(WebServiceConstants::ServiceTypeFromName(WString(row.text)), row.type);
  }
}

TEST(WebServiceConstants, MethodKindNameOfEveryKind) {
  struct Row {
    uint32_t kind;
    const wchar_t* name;
  };
  const Row rows[] = {{0, L"Invalid"}, {1, L"Web Method"}, {2, L"Auxiliary"},
                      {3, L"Invalid"}, {4, L"Invalid"},    {0xFFFFFFFF, L"Invalid"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(std::wstring(WebServiceConstants::MethodKindName(static_cast<MethodKind>(row.kind))),
              row.name);
  }
}

// The texts that are easy to get wrong (the table tag's two blanks and
// unquoted value, the captions, the bare line feeds) as the renderers write
// them into a page; the page around HTML output and the request id's
// terminal are the front end's request road tests' to check.
TEST(WebServiceConstants, TextsThatAreEasyToGetWrong) {
  struct Row {
    TerminalOutputType mode;
    const wchar_t* page;
  };
  const Row rows[] = {
      {TerminalOutputType::HTML,
       L"<h2>Output Terminals</h2><table  border=1.0><tr><th>Terminal Name</th><th>Terminal Value</th></tr>"
       L"<tr><td>sum</td><td>5</td></tr><tr><td>note</td><td>a&amp;b</td></tr></table>"},
      {TerminalOutputType::PlainText, L"sum=5\nnote=a&b\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    const std::unique_ptr<TavInfo> tav = hj::support::TavBuilder(L"T", row.mode)
                                             .Add(L"sum", 1, test::ScalarValue(KRDataType::I32, 5))
                                             .Add(L"note", 1, test::TextValue(L"a&b"))
                                             .Build();
    WString page;
    hj::brx::StatusChain status;
    tav->GetTerminalModeOutput(page, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(std::wstring(page.c_str(), page.Length()), row.page);
  }
}

}  // namespace
}  // namespace belmix
