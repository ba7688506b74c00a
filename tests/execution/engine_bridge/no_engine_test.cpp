// A program with no engine of its own and none on its library search path:
// asking for the host's engine, or for a version the search cannot find,
// fails with status 1 and no crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "execution/engine_bridge/app_ref_factory.h"
#include "execution/engine_bridge/engine_list.h"
#include "support/registry_fixture.h"

namespace tarvel {
namespace {

TEST(NoEngine, NeitherTheHostsEngineNorAVersionCanBeHad) {
  hj::support::UseNoRegistry();
  unsetenv("ProgramFiles");
  I_AppRef* app = nullptr;
  uint32_t error = 99;
  EXPECT_EQ(CreateAppRefInProcess(&app, &error, 1, "none", nullptr, 8), kAppRefFactoryFailed);
  EXPECT_EQ(error, kKRErrorRefused);
  EXPECT_EQ(app, nullptr);
  error = 99;
  EXPECT_EQ(CreateAppRefForVersion("9.0", &app, &error, false, 1, "none", nullptr, 8, nullptr,
                                   nullptr, nullptr),
            kAppRefFactoryFailed);
  EXPECT_EQ(error, kKRErrorRefused);
  EXPECT_EQ(app, nullptr);
  EXPECT_EQ(EngineList::SizeForTest(), 0u);
}

}  // namespace
}  // namespace tarvel
