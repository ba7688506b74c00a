/*
 * Table-driven checks of WebServiceConstants: names to service type numbers, method kinds to
 * display names, and a few fixed texts compared character by character. The tests share no state,
 * and the two with rows name the current row in a failure through SCOPED_TRACE.
 */
#include "service_model/web_service_constants.h"

#include <gtest/gtest.h>

#include <string>

namespace belmix {
namespace {

using hj::brx::WString;

// Case is ignored but the whole name must match: the trailing space in L"Zorv_REST " and the
// shorter L"Zorv" both give 5, as L"INVALID" does.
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
    // The std::wstring makes this compare characters; two bare pointers would be compared by
    // address.
    EXPECT_EQ(std::wstring(WebServiceConstants::MethodKindName(static_cast<MethodKind>(row.kind))),
              row.name);
  }
}

TEST(WebServiceConstants, TextsThatAreEasyToGetWrong) {
  EXPECT_EQ(std::wstring(WebServiceConstants::kTableOpen), L"<table  border=1.0>");
  EXPECT_EQ(std::wstring(WebServiceConstants::kUrlCaption), L"URL: ");
  EXPECT_EQ(std::wstring(WebServiceConstants::kLineFeed), std::wstring(1, wchar_t{10}));
  EXPECT_EQ(std::wstring(WebServiceConstants::kHttpRequestIdTerminal), L"httpRequestID");
}

}  // namespace
}  // namespace belmix
