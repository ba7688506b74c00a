// Named mutexes as abstract-namespace Unix sockets: holding the mutex is
// holding a datagram socket bound to "\0hj-kobj/<name>". The kernel frees the
// name when its holder goes, however it goes. A probe connects to the name
// instead of binding it, so it never holds the name, not even for a moment.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "osservices/os_services.h"

namespace {

constexpr char kPrefix[] = "hj-kobj/";

// The socket address of the name; false (errno set) when it does not fit.
bool AddressOf(const char* name, sockaddr_un& address, socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::size_t prefixLength = sizeof(kPrefix) - 1;
  const std::size_t nameLength = std::strlen(name);
  if (1 + prefixLength + nameLength > sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path + 1, kPrefix, prefixLength);
  std::memcpy(address.sun_path + 1 + prefixLength, name, nameLength);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + prefixLength + nameLength);
  return true;
}

// A new datagram socket bound to (bind) or connected to (connect) the name:
// the descriptor, or -1 with errno set.
template <typename Call>
int SocketAt(const char* name, Call call) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!AddressOf(name, address, length)) return -1;
  const int descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  if (call(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

}  // namespace

extern "C" {

int HjCreateNamedMutex(const char* name) { return name == nullptr ? -1 : SocketAt(name, bind); }

void HjCloseNamedMutex(int handle) {
  if (handle >= 0) close(handle);
}

// Whether the name is held, whoever holds it and whatever rights they gave:
// only a bound name accepts a datagram peer (a socket of another type bound
// to it answers EPROTOTYPE, and holds it too).
bool HjNamedMutexExists(const char* name) {
  if (name == nullptr) return false;
  const int probe = SocketAt(name, connect);
  if (probe >= 0) {
    close(probe);
    return true;
  }
  return errno == EPROTOTYPE;
}
}
