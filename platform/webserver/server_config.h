// The configuration of a server, as read from "hjwebserver.conf". Plain data; the
// parser fills it, the server reads it at start-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "webserver/ma_api.h"
#include "webserver/ma_limits.h"

namespace webserver {

struct ListenDirective {
  std::string address;  // numeric IPv4 or IPv6 address
  uint16_t port = 0;    // 0 lets the system choose
  int line = 0;
};

struct ModuleDirective {
  std::string name;     // the entry function is "mpr" + name + "Init"
  std::string library;  // resolved path, or the name of a module built into the host
  int line = 0;
};

struct HandlerDirective {
  std::string name;
  std::string extensions;  // blank-separated, as written
  int line = 0;
};

struct AliasDirective {
  std::string prefix;
  std::string target;  // resolved path
  int line = 0;
};

struct Timeouts {
  std::chrono::milliseconds header{30000};     // HeaderTimeout: a request head in full
  std::chrono::milliseconds io{60000};         // Timeout: each wait while reading a body or writing
  std::chrono::milliseconds keepAlive{15000};  // KeepAliveTimeout: idle between requests
  std::chrono::milliseconds shutdown{30000};   // ShutdownTimeout: in-flight requests at stop
  int sessionSeconds = 1800;                   // SessionTimeout: the default of createSession
};

struct ServerConfig {
  std::string file;        // where it was read from (for messages)
  std::string serverRoot;  // base of relative paths; the directory of the file by default
  std::string serverName;  // the host's name; its first address by default
  std::string documentRoot;
  std::string directoryIndex = "index.html";
  std::string errorLog;  // empty: standard error
  int logLevel = 2;
  bool keepAlive = true;
  int maxKeepAliveRequests = 100;
  int minimumDataRate =
      1024;  // MinimumDataRate: bytes per second of a body or an answer after the first Timeout
  std::vector<ListenDirective> listens;
  std::vector<ModuleDirective> modules;
  std::vector<HandlerDirective> handlers;
  std::vector<AliasDirective> aliases;
  MaLimits limits = kDefaultMaLimits;
  Timeouts timeouts;
};

}  // namespace webserver
