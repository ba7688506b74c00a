// The trace lines of matching and rendering, with the trace-engine stand-in
// installed and the "tarvel" and "belmix" loggers switched on for the router's
// and the description's tags only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service_model/rendering/rendering_fixtures.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/routing/router.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/trace_capture.h"

namespace tarvel {
namespace {

using belmix::test::TraceLine;
using hj::brx::StatusChain;
using hj::brx::WString;

// Stands in for the handle lookup that a RoutingTemplate needs at construction. It answers 0 for
// every handle and leaves the status as it was, so a lookup can't turn a test's status into an
// error.
class NoRegistry final : public TavHandleLookup {
 public:
  uint32_t GetWebServicePathByHandle(uint32_t, const WString&, StatusChain&) override { return 0; }
};

class RouterTraceTest : public belmix::test::TraceCaptureTest {
 protected:
  // The order matters. The base SetUp installs the engine and makes the config folder that
  // WriteTags writes into, and a logger takes its tags when it is created, so both files must
  // exist before the Create calls.
  void SetUp() override {
    TraceCaptureTest::SetUp();
    WriteTags("tarvel", "URLRouter : 38 : yes\nRoutingTemplate : 40 : yes\n");
    WriteTags("belmix", "TavInfo : 2 : yes\n");
    g_logger.Create("tarvel");
    belmix::g_logger.Create("belmix");
  }
  // The loggers go before the fixture's members, so the scratch folder and registry they were
  // created from still exist while they shut down.
  void TearDown() override {
    belmix::g_logger.Destroy();
    g_logger.Destroy();
  }
};

TEST_F(RouterTraceTest, MatchTracesEveryTemplateTried) {
  NoRegistry registry;
  URLRouter router;
  // The template that can't match "/a/1" is added first. A match that traced only the winning
  // template would then show one inner pair instead of two.
  for (const wchar_t* text : {L"/x", L"/a/:b"}) {
    StatusChain status;
    router.AddTemplate(std::make_unique<RoutingTemplate>(text, RoutingTemplate::kWebMethod,
                                                         RoutingTemplate::kGet, L"Tav", L"", false,
                                                         1, registry, status));
  }
  belmix::RequestTimeURLParser url;
  StatusChain status;
  url.parse(L"/a/1", status);
  ForgetLines();  // the construction lines
  ASSERT_NE(router.MatchURL(url, RoutingTemplate::kGet, status), nullptr);
  // The router's In and Out enclose one In/Out pair for each template tried: "/x", which fails,
  // then "/a/:b", which matches with b = 1. The inner lines are the same for a miss and a hit.
  const std::vector<std::string> expected = {
      TraceLine("tarvel", "URLRouter::MatchURL", "In"),
      TraceLine("tarvel", "RoutingTemplate::MatchURL", "In"),
      TraceLine("tarvel", "RoutingTemplate::MatchURL", "Out"),
      TraceLine("tarvel", "RoutingTemplate::MatchURL", "In"),
      TraceLine("tarvel", "RoutingTemplate::MatchURL", "Out"),
      TraceLine("tarvel", "URLRouter::MatchURL", "Out"),
  };
  EXPECT_EQ(probe_.Lines(), expected);
}

TEST_F(RouterTraceTest, RenderingTracesTheDescription) {
  // One output terminal with an I32 value gives the rendering something to descend into, so lines
  // from the terminal or the value would show up if their tags were on.
  const std::unique_ptr<belmix::TavInfo> tav =
      hj::support::TavBuilder(L"T")
          .Add(L"a", 1, belmix::test::ScalarValue(belmix::KRDataType::I32, 5))
          .Build();
  // Building the description may already have traced under the TavInfo tag, so the capture starts
  // afresh here.
  ForgetLines();
  WString out;
  StatusChain status;
  tav->GetTerminalModeOutput(out, status);
  const std::vector<std::string> expected = {
      TraceLine("belmix", "TavInfo::GetTerminalModeOutput", "In"),
      TraceLine("belmix", "TavInfo::GetTerminalModeOutput", "Out"),
  };
  EXPECT_EQ(probe_.Lines(), expected);  // the terminal's and value's tags stay off
}

}  // namespace
}  // namespace tarvel
