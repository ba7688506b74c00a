// Trace lines of start-up and deployment read back from the trace-engine
// stand-in: the access id is traced and the secret key never; a refused
// package says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_model/tarvel_logger.h"
#include "service_model/trace_capture.h"

namespace tarvel {
namespace {

using hj::brx::StatusChain;
using hj::traceengine::testing::RegistryFixture;

class AdministrationTraceTest : public belmix::test::TraceCaptureTest {
 protected:
  void SetUp() override {
    InstallTraceEngine(RegistryFixture::Key("Common\\Installer") +
                       "HJPUBAPPDATADIR = sz:" + scratch_.Path("pub") + "\n");
    scratch_.MakeDirectory("pub/Web Services Orlo 64-bit/UserServices/install");
    scratch_.MakeDirectory("host");
    scratch_.WriteFile("host/hjhost", "");
    hj::brx::osdep::SetExeFullPathForTest(scratch_.WidePath("host/hjhost"));
    WriteTags("tarvel", "Tag : 35 : yes\nTag : 36 : yes\n");
    g_logger.Create("tarvel");
    ForgetLines();
  }
  void TearDown() override {
    g_logger.Destroy();
    hj::brx::osdep::SetExeFullPathForTest(hj::brx::WString());
  }
  bool AnyLineHolds(const std::string& text) const {
    for (const std::string& line : probe_.Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(AdministrationTraceTest, TheSecretKeyIsNeverTraced) {
  scratch_.WriteFile("host/hjhost.ini",
                     "[Korlan]\nwebservices.SecurityAPIKey=visible-id:Tr4ceM3N0t=\n");
  ServiceManager manager;
  StatusChain status;
  manager.LoadIniTokens(status);
  EXPECT_TRUE(AnyLineHolds("AccessId:  [visible-id]"));
  EXPECT_TRUE(AnyLineHolds("ValidTimeFrame:  [15]"));
  EXPECT_FALSE(AnyLineHolds("Tr4ceM3N0t"));
}

TEST_F(AdministrationTraceTest, ARefusedPackageSaysWhy) {
  scratch_.WriteFile("elsewhere.krws", "x");
  ServiceManager manager;
  StatusChain status;
  manager.LoadDeployedWebService(scratch_.WidePath("elsewhere.krws"), status);
  EXPECT_EQ(status.code, -67012);
  EXPECT_TRUE(AnyLineHolds("not a .krws file in the install folder"));
}

}  // namespace
}  // namespace tarvel
