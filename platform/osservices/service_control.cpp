// The service control manager: a service is a program registered in the
// registry file (HJ_REGISTRY_FILE, else /etc/veltrane/registry.ini) under
// [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>] as
// ImagePath=sz:<program> [arguments separated by blanks]. Starting one spawns
// it detached in a session of its own; the caller waits for its mutex.
#include <spawn.h>
#include <strings.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "osservices/os_services.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the service the
// caller's environment.
extern char** environ;

namespace {

// Guards the hook and its context as a pair. It is held while the hook runs, so a hook must call
// neither HjStartService nor HjSetStartServiceHookForTest.
std::mutex g_hookLock;
HjStartServiceHook g_hook = nullptr;
void* g_hookContext = nullptr;

// Also strips the carriage return that getline leaves on lines ending in CR LF.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The registered command line, or empty.
std::string ImagePath(const std::string& serviceName) {
  const char* file = std::getenv("HJ_REGISTRY_FILE");
  // An empty HJ_REGISTRY_FILE counts as unset. A file that cannot be opened yields no lines, and
  // so an empty result.
  std::ifstream in(file != nullptr && *file != '\0' ? file : "/etc/veltrane/registry.ini");
  const std::string section =
      "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + serviceName;
  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Each header decides anew, so keys of other sections are skipped and a section that appears
      // twice is read in both places.
      inSection = EqualsNoCase(line.substr(1, line.size() - 2), section);
      continue;
    }
    // Splits at the first equals sign, so ImagePath=sz:/opt/svc --level=2 keeps its argument whole
    // and returns "/opt/svc --level=2".
    const auto equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    if (!EqualsNoCase(Trim(line.substr(0, equals)), "ImagePath")) continue;
    std::string value = Trim(line.substr(equals + 1));
    // A value with neither prefix is passed over and the search goes on. Variables in an expand_sz
    // value are returned as written.
    for (const char* type : {"sz:", "expand_sz:"}) {
      const std::string prefix(type);
      if (value.compare(0, prefix.size(), prefix) == 0) return Trim(value.substr(prefix.size()));
    }
  }
  return std::string();
}

bool Spawn(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  // These pointers refer into words, which must stay unchanged until posix_spawn returns. words
  // must not be empty, as argv[0] is the program; it is not searched for in PATH.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  // A new session has no controlling terminal, so an interrupt typed at the caller's terminal does
  // not reach the service.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int result = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return result == 0;
}

}  // namespace

extern "C" {

bool HjStartService(const char* serviceName, int argumentCount, const char* const* arguments) {
  if (serviceName == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (g_hook != nullptr) {
      g_hook(serviceName, g_hookContext);
      return true;
    }
  }
  std::istringstream command(ImagePath(serviceName));
  std::vector<std::string> words;
  // Splits at whitespace and gives quotes no meaning, so a program path cannot contain blanks. The
  // caller's arguments are appended whole, each as one word.
  for (std::string word; command >> word;) words.push_back(word);
  if (words.empty()) return false;
  for (int i = 0; i < argumentCount && arguments != nullptr; ++i) words.push_back(arguments[i]);
  return Spawn(words);
}

// A null hook brings back the real start through the registry.
void HjSetStartServiceHookForTest(HjStartServiceHook hook, void* context) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hook = hook;
  g_hookContext = context;
}
}
