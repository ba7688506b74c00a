/*
 * Works out which version file belongs to the running module and turns its lines into settings.
 * Reading stops at the first line that is refused, leaving a reason with file and line number and
 * a null table. A file that cannot be opened leaves the defaults in force.
 */
#include "engine_config.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace krengine {
namespace {

// The carriage return is in the set because getline leaves it on lines that end in CR LF.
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
  // Empty text needs its own test, since strtol then stops at the terminator as if all had been
  // read. Text such as "31x" fails on the leftover character, and errno catches what overflows
  // long itself.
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
  // Success is read off the reason, so the caller must pass it in empty.
  return reason->empty();
}

bool EndsWithSo(const std::string& path) {
  return path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0;
}

}  // namespace

std::string VersionFileFor(const std::string& modulePath) {
  // "lib/a.so" gives "lib/a.version", and an executable "bin/a" gives "bin/a.version".
  const std::string base =
      EndsWithSo(modulePath) ? modulePath.substr(0, modulePath.size() - 3) : modulePath;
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
    // The first equals sign splits the line, so a value may contain more of them.
    const size_t equals = line.find('=');
    std::string reason = equals == std::string::npos ? "expected Key = Value" : "";
    if (reason.empty() &&
        Apply(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), &config, &reason)) {
      continue;
    }
    config.problem = versionFile + ":" + std::to_string(number) + ": " + reason;
    // Overrides a "NullTable = 0" from an earlier line.
    config.nullTable = true;
    return config;
  }
  return config;
}

// The loader names a library by its path; the main program's name it gives
// may be relative or empty, so an executable is found through /proc.
std::string ThisModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModulePath), &info) != 0 && info.dli_fname &&
      EndsWithSo(info.dli_fname)) {
    return info.dli_fname;
  }
  char path[PATH_MAX] = {};
  // readlink does not terminate what it writes, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace krengine
