// The running server as handler services see it: its name and its host. Made by
// the server and alive until it has stopped; read-only, so safe on any thread.
#pragma once

#include "webserver/ma_api.h"

class MaHost;

class MA_API MaServer {
 public:
  MaServer(const char* name, MaHost* host) : name_(name), host_(host) {}
  MaServer(const MaServer&) = delete;
  MaServer& operator=(const MaServer&) = delete;

  const char* getName() const { return name_; }
  MaHost* getDefaultHost() const { return host_; }

 private:
  const char* name_;
  MaHost* host_;
};
