// Named mutexes as abstract-namespace Unix sockets: holding the mutex is
// holding a socket bound to "\0hj-kobj/<name>". The kernel frees the name
// when its holder goes, however it goes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "osservices/os_services.h"

namespace {

constexpr char kPrefix[] = "hj-kobj/";

// Binds a new socket to the name: the descriptor, or -1 with errno set.
int BindName(const char* name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t prefixLength = sizeof(kPrefix) - 1;
  const std::size_t nameLength = std::strlen(name);
  if (1 + prefixLength + nameLength > sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path + 1, kPrefix, prefixLength);
  std::memcpy(address.sun_path + 1 + prefixLength, name, nameLength);
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + prefixLength + nameLength);
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

}  // namespace

extern "C" {

int HjCreateNamedMutex(const char* name) { return name == nullptr ? -1 : BindName(name); }

void HjCloseNamedMutex(int handle) {
  if (handle >= 0) close(handle);
}

// Whether the name is held, whoever holds it and whatever rights they gave:
// only a name in use refuses a second bind.
bool HjNamedMutexExists(const char* name) {
  if (name == nullptr) return false;
  const int probe = BindName(name);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  return errno == EADDRINUSE;
}
}
