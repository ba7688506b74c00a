// A scratch world for the engine search and loader: a pretend host program
// in <scratch>/host, the registry and the host's INI file written from the
// fixtures under tests/fixtures/engine, the ProgramFiles variable and the
// search's last folder inside the scratch folder, and copies of the built
// stand-in engine wherever a test wants one. Puts the process's settings
// back at the end. One per test, on the test's thread.
#pragma once

#include <string>

#include "engine/kr_engine_test_hooks.h"
#include "support/scratch_directory.h"
#include "hj/brx/osdep/shared_library.h"

namespace tarvel::testing {

class EngineEnvironment {
 public:
  EngineEnvironment();
  ~EngineEnvironment();
  EngineEnvironment(const EngineEnvironment&) = delete;
  EngineEnvironment& operator=(const EngineEnvironment&) = delete;

  std::string Path(const std::string& relative = std::string()) const;
  const hj::support::ScratchDirectory& Scratch() const { return scratch_; }

  // The fixture with @SCRATCH@ and @ENGINES@ replaced, as the registry or as
  // the host program's INI file.
  void UseRegistry(const std::string& fixture);
  void UseHostIni(const std::string& fixture);
  // Sets ProgramFiles to <scratch>/relative; an empty relative unsets it.
  void SetProgramFiles(const std::string& relative);

  // Copies the built engine library of that flavour from one of the build's
  // version folders into <scratch>/folder; versionFile (when given) is the
  // copy's version file, else the build folder's one is copied too. Answers
  // the copy's path.
  std::string CopyEngine(const std::string& folder, const std::string& flavour = "krrt",
                         const std::string& buildFolder = "9.0",
                         const char* versionFile = nullptr) const;

  // The folder that holds the build's engine folders ("9.0", "8.6", "8.0").
  static std::string BuiltEngines();

 private:
  std::string Substituted(const std::string& fixture) const;

  hj::support::ScratchDirectory scratch_;
  int registryGeneration_ = 0;
  std::string savedProgramFiles_;
  bool hadProgramFiles_ = false;
};

// The file of the loaded module that holds address.
std::string ModuleFileOf(const void* address);
// Whether the file is loaded in this process now.
bool IsModuleLoaded(const std::string& file);
// The stand-in engine's counters, read through its test export.
KREngineStatsForTest EngineStats(const hj::brx::osdep::SharedLibrary& module);

}  // namespace tarvel::testing
