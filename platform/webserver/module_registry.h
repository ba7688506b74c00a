// The modules and handler services alive in the process, which register themselves
// from their constructors. The server asks it which modules an entry function made
// and which service a handler name refers to. Thread-safe.
#pragma once

#include <mutex>
#include <vector>

class MaHandlerService;
class MaModule;

namespace webserver {

class ModuleRegistry {
 public:
  static ModuleRegistry& Instance();

  void add(MaModule* module);
  void remove(MaModule* module);
  void add(MaHandlerService* service);
  void remove(MaHandlerService* service);

  std::vector<MaModule*> modules();
  MaHandlerService* findService(const char* name);  // the newest of that name

 private:
  std::mutex mutex_;
  std::vector<MaModule*> modules_;
  std::vector<MaHandlerService*> services_;
};

}  // namespace webserver
