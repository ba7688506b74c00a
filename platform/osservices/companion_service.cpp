// A companion service: holds its named mutex until SIGTERM (or SIGINT), so a
// starter that waits for the mutex sees the service run. With a pid file, its
// process id is in that file before the mutex is taken.
//   hj_companion_service <mutex name> [pid file]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "osservices/os_services.h"

namespace {

bool WritePidFile(const std::string& path) {
  const std::string partial = path + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return false;
  std::fprintf(file, "%d\n", static_cast<int>(getpid()));
  return std::fclose(file) == 0 && std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <mutex name> [pid file]\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  if (argc == 3 && !WritePidFile(argv[2])) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[2]);
    return 1;
  }
  const int mutex = HjCreateNamedMutex(argv[1]);
  if (mutex < 0) {
    std::fprintf(stderr, "%s: mutex '%s' is held already or cannot be made\n", argv[0], argv[1]);
    if (argc == 3) std::remove(argv[2]);
    return 1;
  }
  int received = 0;
  sigwait(&stop, &received);
  HjCloseNamedMutex(mutex);
  if (argc == 3) std::remove(argv[2]);
  return 0;
}
