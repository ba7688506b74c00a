// Loading module libraries.
#include "module_loader.h"

#include <dlfcn.h>

#include <algorithm>

#include "module_registry.h"
#include "webserver/ma_module.h"
#include "webserver/mpr_log.h"

namespace webserver {

// Brings module libraries into the process and takes them out again. Loading opens the library,
// calls its entry and compares the module registry before and after to learn which modules the
// entry made. The results collect in LoadedModule records, which UnloadModules later walks
// backwards. A load that fails after dlopen leaves the handle, and any modules found, in the
// record for the caller to unload.
bool LoadModuleLibrary(const ModuleDirective& directive, LoadedModule& loaded, std::string& error) {
  loaded.name = directive.name;
  // Global symbols, so libraries the module loads later resolve against it.
  loaded.library = dlopen(directive.library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (loaded.library == nullptr) {
    const char* reason = dlerror();
    error = "LoadModule " + directive.name + ": " + (reason ? reason : "cannot be loaded");
    return false;
  }
  // A directive named "Foo" makes this "mprFooInit".
  const std::string entryName = "mpr" + directive.name + "Init";
  using Entry = int (*)(void*);
  const Entry entry = reinterpret_cast<Entry>(dlsym(loaded.library, entryName.c_str()));
  if (entry == nullptr) {
    error = "LoadModule " + directive.name + ": " + directive.library + " has no " + entryName;
    return false;
  }
  const std::vector<MaModule*> before = ModuleRegistry::Instance().modules();
  const int result = entry(loaded.library);
  // Runs before the result is checked, so modules made by an entry that then fails are recorded as
  // well.
  for (MaModule* module : ModuleRegistry::Instance().modules()) {
    if (std::find(before.begin(), before.end(), module) == before.end())
      loaded.modules.push_back(module);
  }
  if (result != 0) {
    error =
        "LoadModule " + directive.name + ": " + entryName + " answered " + std::to_string(result);
    return false;
  }
  mprLog(2, "hjwebserver: loaded module %s from %s\n", directive.name.c_str(),
         directive.library.c_str());
  return true;
}

// Three passes, each in reverse load order: every module is stopped before the first is deleted,
// and every module is deleted before the first library closes. A module's destructor can be code
// inside its library, so closing earlier would unmap code still to be run.
void UnloadModules(std::vector<LoadedModule>& loaded) {
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    for (auto module = it->modules.rbegin(); module != it->modules.rend(); ++module)
      (*module)->stop();
  }
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    for (auto module = it->modules.rbegin(); module != it->modules.rend(); ++module) delete *module;
    it->modules.clear();
  }
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    if (it->library != nullptr) dlclose(it->library);
    it->library = nullptr;
  }
  loaded.clear();
}

}  // namespace webserver
