// Loads a module library with dlopen and calls its entry "mpr<Name>Init(handle)",
// noting which MaModule objects the entry created; unloads in reverse. Called by
// the server at start-up and shutdown only.
#pragma once

#include <string>
#include <vector>

#include "server_config.h"

class MaModule;

namespace webserver {

struct LoadedModule {
  std::string name;
  void* library = nullptr;  // null for a module built into the host
  std::vector<MaModule*> modules;
};

// false with error set: the library cannot be loaded, has no entry, or the entry
// answered non-zero.
bool LoadModuleLibrary(const ModuleDirective& directive, LoadedModule& loaded, std::string& error);

// Stops the modules (in reverse), deletes them and closes the libraries.
void UnloadModules(std::vector<LoadedModule>& loaded);

}  // namespace webserver
