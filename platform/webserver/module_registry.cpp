// The registry of modules and handler services.
#include "module_registry.h"

#include <algorithm>
#include <cstring>

#include "webserver/ma_handler.h"

namespace webserver {

// Keeps process-wide lists of live modules and handler services behind one mutex. The instance is
// built on first use, so constructors that run while a library loads can already register. The
// lists hold plain pointers and delete nothing; an object must be removed before it dies.
ModuleRegistry& ModuleRegistry::Instance() {
  static ModuleRegistry registry;
  return registry;
}

void ModuleRegistry::add(MaModule* module) {
  std::lock_guard<std::mutex> lock(mutex_);
  modules_.push_back(module);
}

void ModuleRegistry::remove(MaModule* module) {
  std::lock_guard<std::mutex> lock(mutex_);
  modules_.erase(std::remove(modules_.begin(), modules_.end(), module), modules_.end());
}

void ModuleRegistry::add(MaHandlerService* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_.push_back(service);
}

void ModuleRegistry::remove(MaHandlerService* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_.erase(std::remove(services_.begin(), services_.end(), service), services_.end());
}

// Returns a copy, so the caller can walk it unlocked while modules come and go.
std::vector<MaModule*> ModuleRegistry::modules() {
  std::lock_guard<std::mutex> lock(mutex_);
  return modules_;
}

// Searches from the back, so a later service hides an earlier one of the same name until it is
// removed. getName runs under the non-recursive mutex and must not call back into the registry;
// name must not be null.
MaHandlerService* ModuleRegistry::findService(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = services_.rbegin(); it != services_.rend(); ++it) {
    if (std::strcmp((*it)->getName(), name) == 0) return *it;
  }
  return nullptr;
}

}  // namespace webserver
