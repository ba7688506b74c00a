// The trace lines of matching and rendering, with the trace-engine stand-in
// installed and the "tarvel" and "belmix" loggers switched on for the router's
// and the description's tags only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hj/brx/osdep/scratch_directory.h"
#include "platform/traceengine/trace_engine_probe.h"
#include "rendering_fixtures.h"
#include "service_model/belmix_logger.h"
#include "service_model/router.h"
#include "service_model/tarvel_logger.h"
#include "traceengine/registry_fixture.h"

namespace tarvel {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::testing::RegistryFixture;
using hj::traceengine::testing::TraceEngineFolder;
using hj::traceengine::testing::TraceEngineProbe;

// Answers handle 0 to every request and leaves the status alone. A RoutingTemplate is constructed
// with a lookup, but this test only matches paths and asks for no handle.
class NoRegistry final : public TavHandleLookup {
 public:
  uint32_t GetWebServicePathByHandle(uint32_t, const WString&, StatusChain&) override { return 0; }
};

// Expected lines carry the id of the calling thread in upper-case hex, so they have to be built on
// the thread that does the tracing: id 4711 gives "t=1267 | " in front of the logger name. Eight
// hex digits, the longest id, make a prefix of 14 bytes with its terminator, well inside the
// buffer.
std::string Line(const char* logger, const char* function, const char* text) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "t=%X | ", static_cast<unsigned>(gettid()));
  return std::string(prefix) + logger + " | " + function + " | " + text;
}

class RouterTraceTest : public ::testing::Test {
 protected:
  // Both configuration files are written before the probe is pointed at their folder, and the
  // loggers are created last, once the registry entry and the configuration are in place.
  void SetUp() override {
    registry_.Write(RegistryFixture::Key("TraceEngine") + "installDir = sz:" + TraceEngineFolder() +
                    "\n");
    scratch_.MakeDirectory("config");
    scratch_.WriteFile("config/tarvel.cfg", "URLRouter : 38 : yes\nRoutingTemplate : 40 : yes\n");
    scratch_.WriteFile("config/belmix.cfg", "TavInfo : 2 : yes\n");
    probe_.Configure(scratch_.Path("config"), "", false);
    g_logger.Create("tarvel");
    belmix::g_logger.Create("belmix");
  }
  // The loggers are globals that outlive the fixture object, so they are destroyed here, in
  // reverse order of creation, while the probe and the scratch folder still exist.
  void TearDown() override {
    belmix::g_logger.Destroy();
    g_logger.Destroy();
  }

  // Has to stay ahead of registry_, which is initialized from it; members are destroyed in reverse
  // order, so the folder also goes last.
  hj::brx::osdep::testing::ScratchDirectory scratch_;
  RegistryFixture registry_{scratch_};
  TraceEngineProbe probe_;
};

TEST_F(RouterTraceTest, MatchTracesEveryTemplateTried) {
  NoRegistry registry;
  URLRouter router;
  // "/x" is added first and does not fit "/a/1", so the router has to go on to "/a/:b". That is
  // why two In/Out pairs of the template stand between the router's own In and Out.
  for (const wchar_t* text : {L"/x", L"/a/:b"}) {
    StatusChain status;
    router.AddTemplate(std::make_unique<RoutingTemplate>(text, RoutingTemplate::kWebMethod,
                                                         RoutingTemplate::kGet, L"Tav", L"", false,
                                                         1, registry, status));
  }
  belmix::RequestTimeURLParser url;
  StatusChain status;
  url.parse(L"/a/1", status);
  probe_.Configure(scratch_.Path("config"), "", false);  // forget the construction lines
  ASSERT_NE(router.MatchURL(url, RoutingTemplate::kGet, status), nullptr);
  const std::vector<std::string> expected = {
      Line("tarvel", "URLRouter::MatchURL", "In"),
      Line("tarvel", "RoutingTemplate::MatchURL", "In"),
      Line("tarvel", "RoutingTemplate::MatchURL", "Out"),
      Line("tarvel", "RoutingTemplate::MatchURL", "In"),
      Line("tarvel", "RoutingTemplate::MatchURL", "Out"),
      Line("tarvel", "URLRouter::MatchURL", "Out"),
  };
  EXPECT_EQ(probe_.Lines(), expected);
}

TEST_F(RouterTraceTest, RenderingTracesTheDescription) {
  const std::unique_ptr<belmix::TavInfo> tav =
      belmix::testing::TavBuilder(L"T")
          .Add(L"a", 1, belmix::test::ScalarValue(belmix::KRDataType::I32, 5))
          .Build();
  // Configured again after the build, so that the comparison covers the rendering call alone.
  probe_.Configure(scratch_.Path("config"), "", false);
  WString out;
  StatusChain status;
  tav->GetTerminalModeOutput(out, status);
  const std::vector<std::string> expected = {
      Line("belmix", "TavInfo::GetTerminalModeOutput", "In"),
      Line("belmix", "TavInfo::GetTerminalModeOutput", "Out"),
  };
  EXPECT_EQ(probe_.Lines(), expected);  // the terminal's and value's tags stay off
}

}  // namespace
}  // namespace tarvel
