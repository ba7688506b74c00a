// The host program's own engine: this test program carries the stand-in
// engine and exports its table, as a Korlan application does, so the
// in-process factory finds it through the program itself.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/kr_cint_table.h"
#include "engine/kr_engine_test_hooks.h"
#include "execution/engine_bridge/app_ref_factory.h"
#include "execution/engine_bridge/engine_list.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "hj/brx/osdep/executable_path.h"
#include "support/wide_paths.h"
#include "hj/brx/ref_ptr.h"

// Opens applications in the test program itself and follows them into the engine that is linked
// into it. The table and the counters are declared with C linkage and called directly, so a test
// can compare the table an application uses with the program's own and can read counters after the
// last application has gone. The tests cover sharing one start between two applications, running a
// small Tav file, and a host path that leads to no program.
extern "C" const KRCIntTable* GetCInterfaceFunctionTable(void);
extern "C" void KRGetStatsForTest(KREngineStatsForTest* out);

namespace tarvel {
namespace {

using AppPtr = hj::brx::RefPtr<I_AppRef>;
using TavPtr = hj::brx::RefPtr<I_TavRef>;

KREngineStatsForTest Stats() {
  KREngineStatsForTest stats{};
  KRGetStatsForTest(&stats);
  return stats;
}

AppPtr OpenInProcess(const char* context) {
  I_AppRef* app = nullptr;
  // The error starts at 99 so that a factory that never writes it fails the check for 0.
  uint32_t error = 99;
  EXPECT_EQ(CreateAppRefInProcess(&app, &error, 1, context, nullptr, 8), S_OK);
  EXPECT_EQ(error, 0u);
  return AppPtr::Adopt(app);
}

TEST(HostEngine, InProcessApplicationsUseTheProgramsOwnTable) {
  // Starts add up over the whole program run, so the test compares with the value before. The live
  // counters drop back to 0 and can be compared directly.
  const int64_t startsBefore = Stats().starts;
  const uint32_t entries = EngineList::SizeForTest();
  {
    AppPtr first = OpenInProcess("host-first");
    AppPtr second = OpenInProcess("host-second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetCIntFunctionTable(), GetCInterfaceFunctionTable());
    EXPECT_EQ(second->GetCIntFunctionTable(), GetCInterfaceFunctionTable());
    EXPECT_EQ(first->GetEngineKind(), 2);
    EXPECT_EQ(EngineList::SizeForTest(), entries + 1);
    EXPECT_EQ(Stats().starts, startsBefore + 1);
    // Two context names give two live contexts, although both applications share one list entry
    // and one engine start.
    EXPECT_EQ(Stats().liveContexts, 2);
  }
  EXPECT_EQ(EngineList::SizeForTest(), entries);
  EXPECT_EQ(Stats().liveStarts, 0);
  EXPECT_EQ(Stats().liveAppIds, 0);
}

TEST(HostEngine, ATavRunsInTheHostsEngine) {
  hj::support::ScratchDirectory scratch;
  scratch.WriteFile("add.tav",
                    "KRTAV 1\nTerminal 0 = in a : I32 = 40\nTerminal 1 = out sum : I32\n"
                    "Step add sum a 2\nEnd\n");
  AppPtr app = OpenInProcess("host-run");
  I_TavRef* opened = nullptr;
  uint32_t error = 99;
  ASSERT_EQ(app->OpenTavRef(scratch.Path("add.tav").c_str(), nullptr, 0, true, &opened, &error),
            S_OK);
  // Declared after app, so it is destroyed first and the Tav closes before its application.
  TavPtr tav = TavPtr::Adopt(opened);
  ASSERT_EQ(tav->Run(&error, 0, 0, false), S_OK);
  void* data = nullptr;
  ASSERT_EQ(tav->GetParam(1, &data, nullptr, &error), S_OK);
  int32_t sum = 0;
  // The step adds 2 to the default of 40, giving 42. The value is copied out while tav still holds
  // the data.
  std::memcpy(&sum, data, sizeof sum);
  EXPECT_EQ(sum, 42);
}

TEST(HostEngine, AHostPathThatIsNoFileLoadsNoHostEngine) {
  hj::support::ScratchDirectory scratch;
  hj::brx::osdep::SetExeFullPathForTest(WidePath(scratch));  // a folder
  // A pointer that is not null and is never followed, so the null check at the end proves that the
  // factory cleared it on failure.
  I_AppRef* app = reinterpret_cast<I_AppRef*>(&scratch);
  uint32_t error = 99;
  // Nor can "krrt.dll" be found by name from this program.
  EXPECT_EQ(CreateAppRefInProcess(&app, &error, 1, "none", nullptr, 8), kAppRefFactoryFailed);
  EXPECT_EQ(error, kKRErrorRefused);
  EXPECT_EQ(app, nullptr);
  hj::brx::osdep::SetExeFullPathForTest(hj::brx::WString());
}

}  // namespace
}  // namespace tarvel
