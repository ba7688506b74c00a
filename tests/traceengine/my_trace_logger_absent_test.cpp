// The trace logger on a machine without the trace-engine library: the install
// folder is empty and the library is on no search path. Nothing is written and
// nothing fails. Runs in a process of its own, so no test loaded the library.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/scratch_directory.h"
#include "traceengine/my_trace_logger.h"
#include "support/registry_fixture.h"

namespace hj::traceengine {
namespace {

using hj::support::RegistryFixture;

class MyTraceLoggerAbsentTest : public ::testing::Test {
 protected:
  hj::support::ScratchDirectory scratch_;
  RegistryFixture registry_{scratch_};
};

TEST_F(MyTraceLoggerAbsentTest, NothingIsWrittenAndNothingFails) {
  struct Row {
    const char* name;
    std::string registry;
  };
  const Row rows[] = {
      {"an empty install folder",
       RegistryFixture::Key("TraceEngine") + "installDir = sz:" + scratch_.Path() + "\n"},
      {"no install folder and an empty shared folder",
       RegistryFixture::Key("Common\\Installer") + "HJSHAREDDIR64 = sz:" + scratch_.Path() + "\n"},
      {"an install folder of the wrong type",
       RegistryFixture::Key("TraceEngine") + "installDir = dword:1\n"},
      {"a malformed registry", "[HKEY_LOCAL_MACHINE\\Software\nnot a line\n"},
  };
  scratch_.WriteFile("tarvel.cfg", "All : 0 : yes\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    registry_.Write(row.registry);
    ModuleLogger module;
    module.Create("tarvel");
    ASSERT_NE(module.Get(), nullptr) << "the logger exists; it only writes nothing";
    EXPECT_FALSE(module.Get()->IsInitialized());
    for (uint32_t tag = 0; tag < 300; ++tag) EXPECT_FALSE(IsEnabled(module.Get(), tag));
    Trace(module.Get(), 0, "A::b", "%s", "nothing");
    TraceError(module.Get(), "A::b", "%s", "nothing either");
    EXPECT_THROW(
        {
          FunctionTraceScope scope(module.Get(), 0, "A::b");
          throw std::runtime_error("passes");
        },
        std::runtime_error);
    module.Destroy();
  }
  EXPECT_EQ(dlopen("hj_traceengine.so", RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library was never loaded";
}

}  // namespace
}  // namespace hj::traceengine
