// Trace lines of start-up and deployment read back from the trace-engine
// stand-in: the access id is traced and the secret key never; detail lines
// go out under their own tags; a refused package and a service that cannot
// be allocated say so.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/trace_capture.h"
#include "support/wide_paths.h"

namespace tarvel {
namespace {

// While set, allocating a WebService (an over-aligned type) runs out of memory.
std::atomic<bool> g_serviceAllocationFails{false};

}  // namespace
}  // namespace tarvel

// Replaces the program's allocation for over-aligned types, so the test can make a WebService
// allocation fail without touching other code. The type is recognised by its size alone, and while
// the flag is clear the request is served as usual.
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (size == sizeof(tarvel::WebService) && tarvel::g_serviceAllocationFails.load()) {
    throw std::bad_alloc();
  }
  const std::size_t align = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at
  // alignment 64 give (100 + 63) / 64 * 64 = 128.
  void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
// Blocks from aligned_alloc must go back through free, so the unsized and the sized form of the
// aligned delete are both replaced along with new.
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace tarvel {
namespace {

using hj::brx::StatusChain;
using hj::support::RegistryFixture;

class AdministrationTraceTest : public belmix::test::TraceCaptureTest {
 protected:
  // The public data folder and the executable path point into the scratch directory, so the tests
  // can place packages in the install folder and hjhost.ini beside the host file. The tags are
  // written before the logger is created. ForgetLines then drops what the set-up itself traced, so
  // a test searches its own lines.
  void SetUp() override {
    InstallTraceEngine(RegistryFixture::Key("Common\\Installer") +
                       "HJPUBAPPDATADIR = sz:" + scratch_.Path("pub") + "\n");
    scratch_.MakeDirectory("pub/Web Services Orlo 64-bit/UserServices/install");
    scratch_.MakeDirectory("host");
    scratch_.WriteFile("host/hjhost", "");
    hj::brx::osdep::SetExeFullPathForTest(WidePath(scratch_, "host/hjhost"));
    WriteTags("tarvel", "Tag : 35 : yes\nTag : 36 : yes\n");
    g_logger.Create("tarvel");
    ForgetLines();
  }
  // The logger and the executable path are shared by the whole process, so both are reset for the
  // tests that follow.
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
  // The entry holds the id and the key in one value, parted by a colon; the part before it is what
  // may appear in a line. No time frame is given, so 15 is the default.
  scratch_.WriteFile("host/hjhost.ini",
                     "[Korlan]\nwebservices.SecurityAPIKey=visible-id:Tr4ceM3N0t=\n");
  ServiceManager manager;
  StatusChain status;
  manager.LoadIniTokens(status);
  EXPECT_TRUE(AnyLineHolds("AccessId:  [visible-id]"));
  EXPECT_TRUE(AnyLineHolds("ValidTimeFrame:  [15]"));
  EXPECT_FALSE(AnyLineHolds("Tr4ceM3N0t"));
}

// Detail lines of start-up, installation, deployment and service creation
// go out under tags 35 and 34, apart from the operations' own tag 36.
TEST_F(AdministrationTraceTest, DetailLinesGoOutUnderTheirOwnTags) {
  // The logger is created again to take up the new tag file. Tag 36 is left out this time, so the
  // lines found below cannot have come from it.
  g_logger.Destroy();
  WriteTags("tarvel", "Tag : 34 : yes\nTag : 35 : yes\n");
  g_logger.Create("tarvel");
  ForgetLines();
  scratch_.WriteFile("host/hjhost.ini", "[Other]\nkey=1\n");
  // The path is one that deployment accepts, but the content cannot be unpacked, which takes the
  // call through its failure and clean-up lines as well.
  scratch_.WriteFile("pub/Web Services Orlo 64-bit/UserServices/install/foo.krws", "not a zip");
  scratch_.MakeDirectory("broken");
  scratch_.WriteFile("broken/WebService.ini", "[Service]\nServiceName=broken\n");
  ServiceManager manager;
  StatusChain status;
  manager.LoadIniTokens(status);
  manager.LoadDeployedWebService(
      hj::brx::WString(
          scratch_.Path("pub/Web Services Orlo 64-bit/UserServices/install/foo.krws").c_str()),
      status);
  StatusChain install;
  manager.InstallServices(install);
  // A fresh chain keeps the errors of the earlier calls out of this load; the line with
  // cleanStatus=0 is expected before the constructor and -67012 after it.
  StatusChain load;
  EXPECT_EQ(
      manager.LoadServiceFromDirectory(hj::brx::WString(scratch_.Path("broken").c_str()), load),
      nullptr);
  for (const char* text :
       {"AccessId:  []", "ValidTimeFrame:  [15]", "IN: [krwsFilePath=", "Deleting ",
        "Attempting to create ", "Successfully created ", "Looking for ",
        "About to ctor WebService, cleanStatus=0", "After WebService::ctor, cleanStatus=-67012",
        "[DuDare warning] Service load failed for service directory ["}) {
    EXPECT_TRUE(AnyLineHolds(text)) << text;
  }
}

TEST_F(AdministrationTraceTest, AServiceThatCannotBeAllocatedSays67004) {
  scratch_.MakeDirectory("svc");
  scratch_.WriteFile("svc/WebService.ini", "[Service]\nServiceName=svc\n");
  ServiceManager manager;
  StatusChain status;
  // Set just around the call, after the manager and the chain exist, and cleared before the checks
  // so that later allocations work again.
  g_serviceAllocationFails = true;
  const std::unique_ptr<WebService> service = manager.CreateWebService(
      hj::brx::NString(scratch_.Path("svc").c_str()),
      hj::brx::NString(scratch_.Path("svc/WebService.ini").c_str()), status);
  g_serviceAllocationFails = false;
  EXPECT_EQ(service, nullptr);
  EXPECT_EQ(status.code, -67004);
  EXPECT_TRUE(AnyLineHolds("Memory allocation of WebService object"));
}

TEST_F(AdministrationTraceTest, ARefusedPackageSaysWhy) {
  // The file exists and has the right extension, so the refusal rests on its folder alone.
  scratch_.WriteFile("elsewhere.krws", "x");
  ServiceManager manager;
  StatusChain status;
  manager.LoadDeployedWebService(WidePath(scratch_, "elsewhere.krws"), status);
  EXPECT_EQ(status.code, -67012);
  EXPECT_TRUE(AnyLineHolds("not a .krws file in the install folder"));
}

}  // namespace
}  // namespace tarvel
