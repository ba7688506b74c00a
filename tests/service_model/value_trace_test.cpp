// The trace lines of request-text conversion, with the trace-engine stand-in
// installed and the "belmix" logger switched on for the fill's tag only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hj/brx/osdep/scratch_directory.h"
#include "platform/traceengine/trace_engine_probe.h"
#include "service_model/belmix_logger.h"
#include "service_model/tav_builder.h"
#include "traceengine/registry_fixture.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::testing::RegistryFixture;
using hj::traceengine::testing::TraceEngineFolder;
using hj::traceengine::testing::TraceEngineProbe;

// The start of a line as the engine writes it. It holds the id of the calling thread, so it must
// be called on the thread that does the tracing.
std::string Prefix() {
  // At most 8 hexadecimal digits plus the fixed characters and the terminator need 14 bytes, so
  // the text always fits.
  char text[32];
  std::snprintf(text, sizeof text, "t=%X | ", static_cast<unsigned>(gettid()));
  return text;
}

class ValueTraceTest : public ::testing::Test {
 protected:
  // The registry entry and the configuration file must be in place before Create, because the
  // logger reads its tags at that point.
  void SetUp() override {
    registry_.Write(RegistryFixture::Key("TraceEngine") + "installDir = sz:" + TraceEngineFolder() +
                    "\n");
    scratch_.MakeDirectory("config");
    scratch_.WriteFile("config/belmix.cfg", "FillParamValue : 4 : yes\n");
    probe_.Configure(scratch_.Path("config"), "", false);
    g_logger.Create("belmix");
  }
  void TearDown() override { g_logger.Destroy(); }

  // Declaration order counts: registry_ is built from scratch_, so scratch_ must come first, and
  // it is then also destroyed after it.
  hj::brx::osdep::testing::ScratchDirectory scratch_;
  RegistryFixture registry_{scratch_};
  TraceEngineProbe probe_;
};

// A refused fill writes its reason between In and Out, and the Out line appears on every path, so
// a reader of the trace can pair the lines even after a failure.
TEST_F(ValueTraceTest, FillWritesInOutAndTheReasonOfARefusal) {
  struct Row {
    const char* name;
    KRDataType type;
    const wchar_t* text;
    const char* error;  // the error line's text, or null
  };
  // One accepted text and three different refusals: a type the fill doesn't handle, 128 where I8
  // ends at 127, and a word where Bool wants a digit.
  const Row rows[] = {
      {"accepted", KRDataType::I32, L"5", nullptr},
      {"unsupported type", KRDataType::Timestamp, L"5", "Unsupported Korlan datatype"},
      {"out of range", KRDataType::I8, L"128", "Exception is not explicitly handled"},
      {"Bool word", KRDataType::Bool, L"true", "Bool text without a leading digit"},
  };
  const std::string fill = Prefix() + "belmix | TerminalParam::FillParamValue | ";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<IKRParameter> value = testing::MakeValue(row.type);
    probe_.Configure(scratch_.Path("config"), "", false);  // forget earlier lines
    StatusChain status;
    TerminalParam::FillParamValue(value.get(), WString(row.text), status);
    // The expected lines are built in the order in which they are traced; an accepted row has just
    // In and Out.
    std::vector<std::string> expected = {fill + "In"};
    if (row.error != nullptr) {
      expected.push_back(Prefix() + "ERROR | belmix | TerminalParam::FillParamValue | " +
                         row.error);
    }
    expected.push_back(fill + "Out");
    EXPECT_EQ(probe_.Lines(), expected);  // the value classes' own tags stay off
  }
}

}  // namespace
}  // namespace belmix
