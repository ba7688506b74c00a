// A companion service: holds its named mutex until SIGTERM (or SIGINT), so a
// starter that waits for the mutex sees the service run.
//   hj_companion_service <mutex name>
#include <signal.h>

#include <cstdio>

#include "osservices/os_services.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <mutex name>\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int mutex = HjCreateNamedMutex(argv[1]);
  if (mutex < 0) {
    std::fprintf(stderr, "%s: mutex '%s' is held already or cannot be made\n", argv[0], argv[1]);
    return 1;
  }
  int received = 0;
  sigwait(&stop, &received);
  HjCloseNamedMutex(mutex);
  return 0;
}
