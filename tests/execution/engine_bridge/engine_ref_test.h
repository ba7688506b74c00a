// What the reference-object tests share: the registry naming the build's
// engines (9.0 at table version 31, 8.6 at 20, 8.0 at 18), applications
// opened the runtime's way, Tav files in the scratch folder, and the engine's
// counters read through a handle of the test's own, so they can still be
// read after the last reference has unloaded the engine.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/kr_engine_test_hooks.h"
#include "execution/engine_bridge/app_ref_factory.h"
#include "support/engine_environment.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "hj/brx/ref_ptr.h"

namespace tarvel::testing {

using AppPtr = hj::brx::RefPtr<I_AppRef>;
using TavPtr = hj::brx::RefPtr<I_TavRef>;

// Keeps an engine module loaded and reads its counters.
class EngineWatch {
 public:
  explicit EngineWatch(const std::string& file) : module_(dlopen(file.c_str(), RTLD_NOW)) {}
  ~EngineWatch() {
    if (module_) dlclose(module_);
  }
  EngineWatch(const EngineWatch&) = delete;
  EngineWatch& operator=(const EngineWatch&) = delete;

  KREngineStatsForTest Stats() const {
    KREngineStatsForTest stats{};
    auto get = reinterpret_cast<KRGetStatsForTestFn>(dlsym(module_, KR_EXPORT_GET_STATS_FOR_TEST));
    if (get) get(&stats);
    return stats;
  }
  bool WaitRunning(int32_t runs) const {
    auto wait =
        reinterpret_cast<KRWaitRunningForTestFn>(dlsym(module_, KR_EXPORT_WAIT_RUNNING_FOR_TEST));
    return wait && wait(runs, 5000) == 1;
  }

 private:
  void* module_;
};

class EngineRefTest : public ::testing::Test {
 protected:
  void SetUp() override { environment_.UseRegistry("registry/built_engines.ini"); }

  static std::string EngineFile(const std::string& version, const char* flavour = "krrt") {
    return EngineEnvironment::BuiltEngines() + "/" + version + "/" + flavour + ".so";
  }

  // An application in a context of its own, as the runtime opens one.
  AppPtr OpenApp(const char* version, const char* context = "KRWebServices_Test") {
    I_AppRef* app = nullptr;
    uint32_t error = 99;
    const HRESULT result = CreateAppRefForVersion(version, &app, &error, false, 1, context, nullptr,
                                                  8, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(error, 0u);
    return AppPtr::Adopt(app);
  }

  // Writes a Tav file of the given lines and answers its path.
  std::string WriteTav(const std::string& name, const std::string& body) const {
    environment_.Scratch().WriteFile(name, "KRTAV 1\n" + body + "End\n");
    return environment_.Path(name);
  }

  EngineEnvironment environment_;
};

}  // namespace tarvel::testing
