// A module that the web server loaded with LoadModule. The module's entry function
// "mpr<Name>Init" (extern "C" int (void* handle)) creates it; the constructor
// registers it with the web server, which calls start after configuration, stop at
// shutdown (modules in reverse load order) and then deletes it.
#pragma once

#include "webserver/ma_api.h"

class MaHost;
class MaServer;

class MA_API MaModule {
 public:
  // handle is the one the entry function received.
  MaModule(const char* name, void* handle);
  virtual ~MaModule();
  MaModule(const MaModule&) = delete;
  MaModule& operator=(const MaModule&) = delete;

  // The host offers no directives to modules; the base answers 0 (not handled).
  virtual int parseConfig(char* key, char* value, MaServer* server, MaHost* host);
  virtual int start();  // base: 0
  virtual void stop();  // base: nothing

  const char* getName() const { return name_; }
  void* getHandle() const { return handle_; }

 private:
  char* name_;
  void* handle_;
};
