// Reads the directives of "hjwebserver.conf" into a ServerConfig:
// one directive per line, '#' comments, arguments separated by blanks or quoted.
// An unknown or malformed directive is an error naming its line. Pure apart from
// reading the file; thread-safe.
#pragma once

#include <string>

#include "server_config.h"
#include "webserver/ma_api.h"

namespace webserver {

struct ConfigError {
  int line = 0;  // 0 when the error belongs to the whole file
  std::string message;
};

// Relative paths are resolved against ServerRoot, which itself defaults to
// baseDirectory. Returns false with error set.
MA_API bool ParseConfig(const std::string& text, const std::string& baseDirectory,
                        ServerConfig& config, ConfigError& error);

// Reads and parses a file; error.message then begins with the file's name.
MA_API bool LoadConfigFile(const std::string& path, ServerConfig& config, std::string& error);

// The names of the modules built into the host, which LoadModule accepts without a
// library: "esp" (script pages and the handler "espHandler") and "sslInit" (kept for
// the line the runtime probes; TLS itself is not offered).
bool IsBuiltInModule(const std::string& name);

}  // namespace webserver
