// A fixture for tests that read trace lines back: the trace-engine stand-in is
// installed through a registry file in a scratch directory, a logger takes its
// tags from "<name>.cfg" in the scratch "config" folder when it is created, and
// the engine keeps every line. The test creates and destroys its loggers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/scratch_directory.h"
#include "support/trace_engine_probe.h"
#include "support/registry_fixture.h"

namespace belmix::test {

// A kept line as the engine writes it on this thread: "t=<id> | logger |
// function | text", with "ERROR | " before the logger for an error line.
inline std::string TraceLine(const std::string& logger, const std::string& function,
                             const std::string& text, bool error = false) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "t=%X | ", static_cast<unsigned>(gettid()));
  return prefix + std::string(error ? "ERROR | " : "") + logger + " | " + function + " | " + text;
}

class TraceCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallTraceEngine(); }

  // Points the registry at the stand-in; moreRegistry adds further registry
  // sections, such as the folders a test relocates.
  void InstallTraceEngine(const std::string& moreRegistry = std::string()) {
    using hj::support::RegistryFixture;
    registry_.Write(RegistryFixture::Key("TraceEngine") +
                    "installDir = sz:" + hj::support::TraceEngineFolder() + "\n" + moreRegistry);
    scratch_.MakeDirectory("config");
    ForgetLines();
  }

  // The tags of logger, as lines of its configuration file.
  void WriteTags(const std::string& logger, const std::string& lines) const {
    scratch_.WriteFile("config/" + logger + ".cfg", lines);
  }

  // Drops the lines kept so far.
  void ForgetLines() const { probe_.Configure(scratch_.Path("config"), "", false); }

  hj::support::ScratchDirectory scratch_;
  hj::support::RegistryFixture registry_{scratch_};
  hj::support::TraceEngineProbe probe_;
};

}  // namespace belmix::test
