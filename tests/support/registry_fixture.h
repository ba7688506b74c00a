// Points the registry at a file written for one test, and back at nothing
// afterwards. Values are given as registry-file lines ("name = sz:text");
// Key builds a section of the maker's keys, Machine any other machine key.
#pragma once

#include <stdlib.h>

#include <string>

#include "support/scratch_directory.h"

namespace hj::support {

// Points the registry at that file; a missing file is an empty registry.
inline void UseRegistryFile(const std::string& path) {
  setenv("HJ_REGISTRY_FILE", path.c_str(), 1);
}
// An empty registry, whatever the machine holds.
inline void UseNoRegistry() { UseRegistryFile("/nonexistent/registry.ini"); }

class RegistryFixture {
 public:
  explicit RegistryFixture(const ScratchDirectory& scratch) : scratch_(scratch) {}
  ~RegistryFixture() { UseNoRegistry(); }
  RegistryFixture(const RegistryFixture&) = delete;
  RegistryFixture& operator=(const RegistryFixture&) = delete;

  // Writes the file (a new name each time, so no cached copy is used) and
  // points HJ_REGISTRY_FILE at it.
  void Write(const std::string& text) {
    const std::string name = "registry-" + std::to_string(++generation_) + ".ini";
    scratch_.WriteFile(name, text);
    UseRegistryFile(scratch_.Path(name));
  }

  static std::string Key(const std::string& subKey) {
    return Machine("Software\\Veltrane\\" + subKey);
  }
  static std::string Machine(const std::string& key) {
    return "[HKEY_LOCAL_MACHINE\\" + key + "]\n";
  }

 private:
  const ScratchDirectory& scratch_;
  int generation_ = 0;
};

}  // namespace hj::support
