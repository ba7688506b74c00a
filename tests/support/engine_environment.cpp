/*
 * Redirects process-wide settings (environment variables, the host program's path, the fixed
 * engine folder) into a scratch directory and resets them on destruction. Between the two, a test
 * lays out registry and INI text from fixtures and copies built engines into place. The free
 * functions then ask the dynamic loader which modules are in the process and read an engine's
 * counters. Because the settings belong to the whole process, two live environments would
 * overwrite each other's.
 */
#include "support/engine_environment.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "execution/engine_bridge/engine_search.h"
#include "hj/brx/osdep/executable_path.h"
#include "support/files.h"
#include "support/registry_fixture.h"
#include "support/wide_paths.h"

namespace tarvel::testing {

namespace {

using hj::support::ReadFile;

// Resumes the search after the inserted text, so a replacement that contains from is not replaced
// again: "a" to "aa" turns "aba" into "aabaa". from must not be empty, as an empty text is found
// at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

EngineEnvironment::EngineEnvironment() {
  const char* programFiles = getenv("ProgramFiles");
  hadProgramFiles_ = programFiles != nullptr;
  // Copied before unsetenv, since the pointer from getenv need not stay valid once the environment
  // changes.
  if (hadProgramFiles_) savedProgramFiles_ = programFiles;
  unsetenv("ProgramFiles");
  scratch_.MakeDirectory("host");
  scratch_.WriteFile("host/hjhost", "");
  hj::brx::osdep::SetExeFullPathForTest(WidePath(scratch_, "host/hjhost"));
  SetFixedEngineFolderForTest(hj::brx::NString(Path("fixed").c_str()));
  hj::support::UseNoRegistry();
}

// Runs before scratch_ is destroyed, so the settings stop pointing into the directory before it is
// removed. Only ProgramFiles gets its earlier value back; a variable that was unset is unset
// again, not left empty.
EngineEnvironment::~EngineEnvironment() {
  hj::brx::osdep::SetExeFullPathForTest(hj::brx::WString());
  SetFixedEngineFolderForTest(hj::brx::NString());
  hj::support::UseNoRegistry();
  if (hadProgramFiles_) {
    setenv("ProgramFiles", savedProgramFiles_.c_str(), 1);
  } else {
    unsetenv("ProgramFiles");
  }
}

std::string EngineEnvironment::Path(const std::string& relative) const {
  return scratch_.Path(relative);
}

// A fixture that can't be read gives empty text rather than an error, because ReadFile does.
std::string EngineEnvironment::Substituted(const std::string& fixture) const {
  std::string text = ReadFile(std::string(HJ_FIXTURES_DIR "/engine/") + fixture);
  ReplaceAll(text, "@SCRATCH@", Path());
  ReplaceAll(text, "@ENGINES@", BuiltEngines());
  return text;
}

void EngineEnvironment::UseRegistry(const std::string& fixture) {
  // A new name each time, so no copy read earlier is used.
  const std::string name = "registry-" + std::to_string(++registryGeneration_) + ".ini";
  scratch_.WriteFile(name, Substituted(fixture));
  hj::support::UseRegistryFile(Path(name));
}

// Unlike UseRegistry this rewrites one fixed name, next to the pretend host program.
void EngineEnvironment::UseHostIni(const std::string& fixture) {
  scratch_.WriteFile("host/hjhost.ini", Substituted(fixture));
}

void EngineEnvironment::SetProgramFiles(const std::string& relative) {
  if (relative.empty()) {
    unsetenv("ProgramFiles");
  } else {
    setenv("ProgramFiles", Path(relative).c_str(), 1);
  }
}

// With the defaults, folder "a" receives 9.0/krrt.so and 9.0/krrt.version as a/krrt.so and
// a/krrt.version. Files from an earlier copy are overwritten; a missing source file throws.
std::string EngineEnvironment::CopyEngine(const std::string& folder, const std::string& flavour,
                                          const std::string& buildFolder,
                                          const char* versionFile) const {
  namespace fs = std::filesystem;
  scratch_.MakeDirectory(folder);
  const fs::path from = fs::path(BuiltEngines()) / buildFolder;
  const fs::path to = fs::path(Path(folder));
  fs::copy_file(from / (flavour + ".so"), to / (flavour + ".so"),
                fs::copy_options::overwrite_existing);
  if (versionFile != nullptr) {
    // versionFile is the text to write, not a path.
    scratch_.WriteFile(folder + "/" + flavour + ".version", versionFile);
  } else {
    fs::copy_file(from / (flavour + ".version"), to / (flavour + ".version"),
                  fs::copy_options::overwrite_existing);
  }
  return (to / (flavour + ".so")).string();
}

std::string EngineEnvironment::BuiltEngines() { return KR_ENGINE_DIR; }

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
  return info.dli_fname;
}

bool IsModuleLoaded(const std::string& file) {
  // RTLD_NOLOAD finds the module only if it is already loaded. A handle found this way still adds
  // a reference, which dlclose gives back so that asking doesn't keep the module loaded.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);
  return true;
}

KREngineStatsForTest EngineStats(const hj::brx::osdep::SharedLibrary& module) {
  // Stays all zero when the module lacks the export, so zeros alone don't prove that the engine
  // counted nothing.
  KREngineStatsForTest stats{};
  auto get = reinterpret_cast<KRGetStatsForTestFn>(
      module.GetProcAddress(KR_EXPORT_GET_STATS_FOR_TEST, true));
  if (get != nullptr) get(&stats);
  return stats;
}

}  // namespace tarvel::testing
