// The trace lines of Tav calls, auxiliary Tavs and the library container,
// with every tag of the runtime's logger on and the trace-engine stand-in
// installed: every line is written without fault, the lines the system
// relies on are there, and the Tav password never appears.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/request_values.h"
#include "support/tav_builder.h"
#include "execution/tav_calls/tav_world.h"
#include "execution/tav_calls/web_service_dll_container.h"
#include "support/wide_paths.h"
#include "support/trace_engine_probe.h"
#include "service_model/common/tarvel_logger.h"
#include "support/registry_fixture.h"

namespace tarvel::testing {
namespace {

using belmix::KRDataType;
using belmix::MethodKind;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::Array;
using hj::support::Describe;
using hj::support::Scalar;
using hj::support::Text;
using hj::support::Timestamp;

// Gives each test a scratch folder, a registry and a trace probe. A test picks its tags first and
// only then builds a TavWorld, because the logger must be created while this registry is still in
// place. The destructor takes the logger down before the members it was set up from.
class TavTraceTest : public ::testing::Test {
 protected:
  TavTraceTest() {
    registry_.Write(hj::support::RegistryFixture::Key("TraceEngine") +
                    "installDir = sz:" + hj::support::TraceEngineFolder() + "\n");
    scratch_.MakeDirectory("config");
  }
  ~TavTraceTest() override { g_logger.Destroy(); }

  // Creates the logger with only these tags on.
  void TraceTags(const std::vector<int>& on) {
    // Tag 3, for example, becomes the line "Tag3 : 3 : yes"; a tag without a line is not switched
    // on.
    std::string tags;
    for (int tag : on)
      tags += "Tag" + std::to_string(tag) + " : " + std::to_string(tag) + " : yes\n";
    scratch_.WriteFile("config/tarvel.cfg", tags);
    // The probe is pointed at the folder that holds the file just written, and both steps come
    // before Create.
    probe_.Configure(scratch_.Path("config"), "", false);
    g_logger.Create("tarvel");  // reads the registry now; a world replaces it later
  }
  void TraceEveryTag() {
    // Tags run from 0 to 255, and each element holds its own index.
    std::vector<int> every(256);
    for (int tag = 0; tag < 256; ++tag) every[tag] = tag;
    TraceTags(every);
  }

  bool Traced(const std::string& text) const { return probe_.Traced(text); }

  // Declared first because registry_ is built from it; members are destroyed in reverse order, so
  // the folder also outlives the registry.
  hj::support::ScratchDirectory scratch_;
  hj::support::RegistryFixture registry_{scratch_};
  hj::support::TraceEngineProbe probe_;
};

TEST_F(TavTraceTest, CallsAuxiliaryTavsAndLibrariesTraceWhatTheyDo) {
  TraceEveryTag();
  // Without a logger no line would be written, and the check that the password is absent would
  // pass without proving anything.
  ASSERT_NE(Logger(), nullptr);
  {
    TavPassword password;
    ASSERT_TRUE(password.Set(NString("wxyz")));
    TavWorld world("9.0", password);
    // One file serves both kinds of call. It copies s to t, carries a two-dimensional array and a
    // timestamp so that those kinds of value are traced too, and loops until Stop is set.
    const std::string path = world.WriteTav(
        "mix.tav",
        "Password = wxyz\n"
        "Terminal 0 = in s : String\nTerminal 1 = in n : I64\nTerminal 2 = in Stop : Bool\n"
        "Terminal 3 = out t : String\nTerminal 4 = out grid : U16[,] = [[1, 2]]\n"
        "Terminal 5 = out when : Timestamp\nStep copy t s\nStep loop_until_stop Stop 1\n");
    StatusChain status;
    // Auto load is on here, which brings about the expected line on pCacheTavRef_.
    belmix::TavInfo* mix =
        world.Register(Describe(L"Mix", path, MethodKind::WebMethod, TavWorld::Checksum(path), true,
                                {{L"s", 0, false, Text(KRDataType::String)},
                                 {L"n", 1, false, Scalar(KRDataType::I64)},
                                 {L"Stop", 2, false, Scalar(KRDataType::Bool)},
                                 {L"t", 3, true, Text(KRDataType::String)},
                                 {L"grid", 4, true, Array(2, Scalar(KRDataType::U16))},
                                 {L"when", 5, true, Timestamp()}}),
                       status);
    ASSERT_EQ(status.code, 0);
    auto request = RequestOf(*mix);
    SetText(*request, L"s", "traced text");
    // Lies below the smallest 32-bit value, -2147483648, so a trace that cut it to 32 bits would
    // show another number.
    SetScalar<int64_t>(*request, L"n", -9000000000);
    // Set before the call so that the loop ends at once; RunTav waits for the Tav and would
    // otherwise not come back.
    SetScalar<uint8_t>(*request, L"Stop", 1);
    world.Server().RunTav(TavWorld::kService, request.get(), status);
    EXPECT_EQ(status.code, 0);

    // The same file registered as an auxiliary Tav, with only Stop described. It has no value set
    // for Stop, so it runs on until StopAUXTav ends it.
    belmix::TavInfo* ticker =
        world.Register(Describe(L"Ticker", path, MethodKind::Auxiliary, TavWorld::Checksum(path),
                                false, {{L"Stop", 2, false, Scalar(KRDataType::Bool)}}),
                       status);
    world.Server().RunAUXTav(TavWorld::kService, ticker, status);
    // Stopping comes only after the Tav is known to run, so that the trace shows a real run and
    // its stop.
    ASSERT_TRUE(world.WaitRunning(1));
    world.Server().StopAUXTav(TavWorld::kService, ticker, status);
    // Two runs were started in this world, Mix and Ticker, so two ends are awaited before the
    // world is taken down.
    ASSERT_TRUE(world.Hooks().WaitEnds(2));
  }
  {
    scratch_.MakeDirectory("service");
    std::filesystem::copy_file(CREST_LIBRARY_DIR "/NoResume.so",
                               scratch_.Path("service/NoResume.so"));
    StatusChain status;
    // This library lacks the resume function. The constructor reports that through status, and the
    // object can still be used afterwards.
    WebServiceDllContainer container(WidePath(scratch_, "service"), WString(L"NoResume.so"),
                                     WString(L"NoResume"), status);
    EXPECT_EQ(status.code, kStatusNoResumeExport);
    // The status still holds the constructor's error on purpose: Init called with it writes the
    // expected line "Error set on function entry."
    container.Init(status);
  }
  // Parameter lines show the terminal number and name, so "(3:t)" with the text given to s proves
  // that the copy step ran. The checksum line stops at the bracket because its value depends on
  // the file's content.
  const char* const expected[] = {
      "TavApplicationServer::RegisterService | Registered Service; name=[Calc]",
      "Tav CPTM Checksum: tav=[Mix], Calculated=[",
      "Created pCacheTavRef_; tav=[Mix]",
      "===================== RunTav::Mix =====================",
      "(0:s) String pParam->value=[traced text]",
      "(1:n) Int64 pParam->value=[-9000000000]",
      "(3:t) String pParam->value=[traced text]",
      "Array [grid]",
      "Timestamp [when]",
      "CallTav\tsucceeded; tav=[Mix]",
      "Calling pAUXTavInstance_->RunTav()",
      "Stopped AUXTavThread",
      "Cannot find resume function in shared library.",
      "Error set on function entry.",
  };
  for (const char* text : expected) EXPECT_TRUE(Traced(text)) << text;
  // The password was in use when the Tav was registered, cached and opened, with every tag on. No
  // other text in this test may contain "wxyz", or this check would fail for the wrong reason.
  EXPECT_FALSE(Traced("wxyz"));
}

// A configuration that switches on only the detail tags of the server, the
// application and the Tav call sees their detail lines, and no entry or exit.
TEST_F(TavTraceTest, DetailLinesGoOutUnderTheDetailTags) {
  TraceTags({static_cast<int>(kTagApplicationServerDetails),
             static_cast<int>(kTagApplicationDetails), static_cast<int>(kTagTavCallDetails)});
  ASSERT_NE(Logger(), nullptr);
  {
    TavWorld world;
    const std::string path = world.WriteTav("copy.tav",
                                            "Terminal 0 = in s : String\n"
                                            "Terminal 1 = out t : String\n"
                                            "Step copy t s\n");
    StatusChain status;
    // Auto load is off, so the call opens and releases its own reference, which gives the two
    // lines on pTavRef_.
    belmix::TavInfo* copy = world.Register(
        Describe(L"Copy", path, MethodKind::WebMethod, TavWorld::Checksum(path), false,
                 {{L"s", 0, false, Text(KRDataType::String)},
                  {L"t", 1, true, Text(KRDataType::String)}}),
        status);
    ASSERT_EQ(status.code, 0);
    auto request = RequestOf(*copy);
    SetText(*request, L"s", "x");
    world.Server().RunTav(TavWorld::kService, request.get(), status);
    EXPECT_EQ(status.code, 0);
    // The Tav goes before its service, because the server no longer knows the handle once the
    // service is unregistered.
    world.Server().UnregisterTav(TavWorld::kService, copy, status);
    world.UnregisterService();
    EXPECT_EQ(status.code, 0);
  }
  // Each line is looked up on its own, so this list does not check the order in which they were
  // written.
  const char* const expected[] = {
      "Registered Service; name=[Calc]",
      "Created pAppRef_;",
      "Registered Tav; tav=[Copy]",
      "Created pTavRef_; tav=[Copy]",
      "Released pTavRef_; tav=[Copy]",
      "Unregistered Tav; tav=[Copy]",
      "Released pAppRef_;",
      "Unregistered Service; name=[Calc]",
  };
  for (const char* text : expected) EXPECT_TRUE(Traced(text)) << text;
  // The message follows " | " in a trace line, so this also matches a detail message that starts
  // with "In"; a new one under these tags must begin differently.
  EXPECT_FALSE(Traced(" | In")) << "no entry lines under the detail tags";
}

}  // namespace
}  // namespace tarvel::testing
