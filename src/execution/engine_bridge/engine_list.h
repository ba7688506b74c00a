// The process's loaded run-time engines, shared by use count: application
// and project references acquire their engine here and give it back (a Tav
// reference uses its application's, so Tav calls never come here), and an
// engine is stopped and unloaded when its last user is gone. One
// process-wide lock guards the list; loading runs outside it, stopping and
// unloading inside. The lock is taken last and alone, never while a Tav runs.
#pragma once

#include <cstdint>

#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class KRCIntFunctions;

// A started engine of that kind and version with one more use counted; null
// when none can be had. The version is tried whole, then as "major.minor"
// (the text up to its second '.'); a text of 12 or more characters is never
// a key. Kind 2 ignores the version: any host engine serves. engineFolder
// (or null) is where kinds 0 and 1 are loaded from instead of the search.
// module (may be null) receives the engine's module, valid while the use lasts.
KRCIntFunctions* AcquireEngine(const char* version, int32_t kind, const char* engineFolder,
                               const hj::brx::osdep::SharedLibrary** module);

// Gives one use back; the last one stops and unloads the engine. Null: nothing.
void ReleaseEngine(KRCIntFunctions* engine);

class EngineList {
 public:
  // The version text that keys the engine; empty when not found, and for kind 2.
  static hj::brx::NString VersionOf(const KRCIntFunctions* engine);
  // The versions of the loaded engines of kinds 0 and 1, joined by ", "; for
  // a message that says which version a service asked for and which there are.
  static hj::brx::NString LoadedVersions();
  // Stops and unloads every engine left. The list is never emptied by a
  // static destructor: by then the engines' own statics may be gone.
  static void Clear();

  // Uses counted for the engine (0 when it is not in the list).
  static int32_t UsesForTest(const KRCIntFunctions* engine);
  static uint32_t SizeForTest();
};

}  // namespace tarvel
