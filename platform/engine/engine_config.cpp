#include "engine_config.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace krengine {
namespace {

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool ParseInt32(const std::string& text, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

// Applies one setting; false with a reason when it is refused.
bool Apply(const std::string& key, const std::string& value, EngineConfig* config,
           std::string* reason) {
  if (key == "EngineVersion") {
    if (value.empty() || value.size() > 63) *reason = "EngineVersion needs 1 to 63 characters";
    config->engineVersion = value;
  } else if (key == "TableVersion") {
    if (!ParseInt32(value, &config->tableVersion)) *reason = "TableVersion is not a number";
  } else if (key == "NullTable") {
    if (value != "0" && value != "1") *reason = "NullTable is 0 or 1";
    config->nullTable = value == "1";
  } else {
    *reason = "unknown key '" + key + "'";
  }
  return reason->empty();
}

}  // namespace

std::string VersionFileFor(const std::string& modulePath) {
  const std::string suffix = ".so";
  const bool isLibrary =
      modulePath.size() > suffix.size() &&
      modulePath.compare(modulePath.size() - suffix.size(), suffix.size(), suffix) == 0;
  const std::string base =
      isLibrary ? modulePath.substr(0, modulePath.size() - suffix.size()) : modulePath;
  return base + ".version";
}

EngineConfig ReadEngineConfig(const std::string& versionFile) {
  EngineConfig config;
  std::ifstream file(versionFile);
  if (!file) return config;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    std::string reason = equals == std::string::npos ? "expected Key = Value" : "";
    if (reason.empty() &&
        Apply(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), &config, &reason)) {
      continue;
    }
    config.problem = versionFile + ":" + std::to_string(number) + ": " + reason;
    config.nullTable = true;
    return config;
  }
  return config;
}

std::string ThisModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModulePath), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace krengine
