// What the server gives a host when it creates it: names, paths and limits from the
// configuration, and the address it listens on. Plain data, copied by the host.
#pragma once

#include <string>

#include "webserver/ma_limits.h"

namespace webserver {

struct HostSettings {
  std::string name;
  std::string ipSpec;  // "address:port" of the first listener
  std::string port;
  std::string documentRoot;
  std::string directoryIndex;
  MaLimits limits;
  int sessionTimeoutSeconds = 1800;
};

}  // namespace webserver
