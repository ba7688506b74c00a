// Points the registry at a file written for one test, and back at nothing
// afterwards. Values are given as registry-file lines ("name = sz:text").
#pragma once

#include <stdlib.h>

#include <string>

#include "hj/brx/osdep/scratch_directory.h"

namespace hj::traceengine::testing {

class RegistryFixture {
 public:
  explicit RegistryFixture(const hj::brx::osdep::testing::ScratchDirectory& scratch)
      : scratch_(scratch) {}
  ~RegistryFixture() { setenv("HJ_REGISTRY_FILE", scratch_.Path("no-registry.ini").c_str(), 1); }
  RegistryFixture(const RegistryFixture&) = delete;
  RegistryFixture& operator=(const RegistryFixture&) = delete;

  // Writes the file (a new name each time, so no cached copy is used) and
  // points HJ_REGISTRY_FILE at it.
  void Write(const std::string& text) {
    const std::string name = "registry-" + std::to_string(++generation_) + ".ini";
    scratch_.WriteFile(name, text);
    setenv("HJ_REGISTRY_FILE", scratch_.Path(name).c_str(), 1);
  }

  static std::string Key(const std::string& subKey) {
    return "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\" + subKey + "]\n";
  }

 private:
  const hj::brx::osdep::testing::ScratchDirectory& scratch_;
  int generation_ = 0;
};

}  // namespace hj::traceengine::testing
