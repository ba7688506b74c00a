// The trace lines of request-text conversion, with the trace-engine stand-in
// installed and the "belmix" logger switched on for the fill's tag only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service_model/common/belmix_logger.h"
#include "support/tav_builder.h"
#include "service_model/trace_capture.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using test::TraceLine;

class ValueTraceTest : public test::TraceCaptureTest {
 protected:
  void SetUp() override {
    TraceCaptureTest::SetUp();
    WriteTags("belmix", "FillParamValue : 4 : yes\n");
    g_logger.Create("belmix");
  }
  void TearDown() override { g_logger.Destroy(); }
};

TEST_F(ValueTraceTest, FillWritesInOutAndTheReasonOfARefusal) {
  struct Row {
    const char* name;
    KRDataType type;
    const wchar_t* text;
    const char* error;  // the error line's text, or null
  };
  const Row rows[] = {
      {"accepted", KRDataType::I32, L"5", nullptr},
      {"unsupported type", KRDataType::Timestamp, L"5", "Unsupported Korlan datatype"},
      {"out of range", KRDataType::I8, L"128", "Exception is not explicitly handled"},
      {"Bool word", KRDataType::Bool, L"true", "Bool text without a leading digit"},
  };
  const char* fill = "TerminalParam::FillParamValue";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<IKRParameter> value = hj::support::MakeValue(row.type);
    ForgetLines();
    StatusChain status;
    TerminalParam::FillParamValue(value.get(), WString(row.text), status);
    std::vector<std::string> expected = {TraceLine("belmix", fill, "In")};
    if (row.error != nullptr) expected.push_back(TraceLine("belmix", fill, row.error, true));
    expected.push_back(TraceLine("belmix", fill, "Out"));
    EXPECT_EQ(probe_.Lines(), expected);  // the value classes' own tags stay off
  }
}

}  // namespace
}  // namespace belmix
