// hjwebserver: the host program. Reads its configuration (by default
// "hjwebserver.conf" beside the executable, or the file given with -f), starts the
// server, prints where it listens, and stops cleanly on SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config_parser.h"
#include "server.h"

namespace {

std::string ExecutableDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  *slash = '\0';
  return path;
}

int Usage() {
  std::fprintf(stderr, "usage: hjwebserver [-f CONFIG]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath = ExecutableDirectory() + "/hjwebserver.conf";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc)
      configPath = argv[++i];
    else
      return Usage();
  }
  // Every thread started from here on inherits the mask; only sigwait sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  webserver::ServerConfig config;
  std::string error;
  if (!webserver::LoadConfigFile(configPath, config, error)) {
    std::fprintf(stderr, "hjwebserver: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<webserver::Server> server =
      webserver::Server::Start(config, webserver::ServerOptions{}, error);
  if (!server) {
    std::fprintf(stderr, "hjwebserver: %s: %s\n", configPath.c_str(), error.c_str());
    return 1;
  }
  for (const std::string& address : server->addresses())
    std::printf("hjwebserver: listening on %s\n", address.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  std::printf("hjwebserver: stopping on signal %d\n", received);
  std::fflush(stdout);
  if (!server->stop()) {
    std::fflush(nullptr);
    _exit(1);  // requests are still running inside the modules: no teardown
  }
  std::printf("hjwebserver: stopped\n");
  return 0;
}
