/*
 * Fills a GUID with random bytes from a replaceable function, then overwrites the six bits that
 * hold its version and variant. The function is kept in an atomic pointer, so it can be swapped
 * while other threads make GUIDs.
 */
#include "hj/brx/osdep/make_guid.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "hj/brx/exception.h"

namespace hj::brx::osdep {

namespace {

bool SystemRandom(void* buffer, size_t bytes) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (bytes != 0) {
    const ssize_t got = getrandom(at, bytes, 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered bytes, so the same request is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    // getrandom may deliver fewer bytes than asked; the loop then requests the rest.
    at += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

std::atomic<RandomSource> randomSource{&SystemRandom};

}  // namespace

GUID MakeGUID() {
  GUID guid{};
  if (!randomSource.load()(&guid, sizeof guid)) HJ_THROW(exception::InitializationFailure());
  // Version 4 and the RFC 4122 variant, as random GUIDs carry them; so never nil.
  guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

void SetRandomSourceForTest(RandomSource source) {
  randomSource.store(source != nullptr ? source : &SystemRandom);
}

}  // namespace hj::brx::osdep
