// Settings of one engine module, read once from the version file beside it:
// the module's path with a trailing ".so" replaced by ".version" (for an
// executable that carries the engine, its path plus ".version"). Lines are
// "Key = Value"; '#' starts a comment. A missing file gives the defaults; a
// file with an unknown key or a bad value makes the engine refuse to hand
// out its table, so a broken set-up is never mistaken for a working one.
#pragma once

#include <cstdint>
#include <string>

namespace krengine {

struct EngineConfig {
  std::string engineVersion = "9.0.1";  // EngineVersion: application property 2
  int32_t tableVersion = 31;            // TableVersion: word 0 of the table
  bool nullTable = false;               // NullTable = 1: the exports answer null
  std::string problem;                  // why the file was refused; empty when fine
};

std::string VersionFileFor(const std::string& modulePath);
EngineConfig ReadEngineConfig(const std::string& versionFile);
// The file of the module that holds this code.
std::string ThisModulePath();

}  // namespace krengine
