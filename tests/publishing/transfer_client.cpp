/*
 * Loads the networking core from a given file at run time and plays the sender in transfer tests.
 * The builders make begin, block and end messages; Connect gives a socket, and Send passes
 * messages over it in order. The client holds one core reference from construction until its
 * destructor.
 */
#include "publishing/transfer_client.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace publishing::testing {

Bytes BeginPayload(const std::string& utf8Name) {
  const auto n = static_cast<std::uint32_t>(utf8Name.size());
  Bytes bytes(4 + utf8Name.size());
  // Writes the length low byte first: a 300-byte name gives 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::copy(utf8Name.begin(), utf8Name.end(), bytes.begin() + 4);
  return bytes;
}

Bytes BlockPayload(std::size_t n, std::uint8_t seed) {
  Bytes bytes(n);
  // The cast keeps the low eight bits: with seed 0, byte 9 is 279 - 256 = 23.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

Message Begin(const std::string& utf8Name) { return {26, BeginPayload(utf8Name)}; }
Message Block(std::size_t n, std::uint8_t seed) { return {19, BlockPayload(n, seed)}; }
Message End() { return {31, {}}; }

TransferClient::TransferClient(const std::string& coreFile) {
  library_ = dlopen(coreFile.c_str(), RTLD_NOW);
  if (library_ == nullptr) throw std::runtime_error(dlerror());
  const auto entry =
      reinterpret_cast<hj::sarnXT::GetInterfaceFunction>(dlsym(library_, "GetInterface"));
  if (entry == nullptr) throw std::runtime_error("no GetInterface");
  // Starts as a failure, so an entry that never sets the code is not taken for success.
  std::int32_t code = -1;
  core_ = dynamic_cast<hj::sarnXT::ISarnXT3*>(entry(hj::sarnXT::kSarnXT3Version, &code));
  if (core_ == nullptr || code != 0) throw std::runtime_error("no core");
}

TransferClient::~TransferClient() {
  // The core's code lives in the library, so it must be released before the library is closed.
  core_->Release();
  dlclose(library_);
}

hj::sarnXT::ISocket* TransferClient::Connect(bool remote) {
  hj::sarnXT::CoreStatus status;
  return core_->ConnectToService(L"WS_FILE_XFER", remote, status);
}

void TransferClient::Send(hj::sarnXT::ISocket& socket, const std::vector<Message>& messages) {
  for (const Message& message : messages) {
    hj::sarnXT::CoreStatus status;
    socket.Send(message.type,
                {message.payload.data(), static_cast<std::uint32_t>(message.payload.size())},
                status);
  }
  socket.WaitIdle();
}

std::uint32_t TransferClient::CoreReferences() const {
  using Count = std::uint32_t (*)();
  const auto count = reinterpret_cast<Count>(dlsym(library_, "SarnCoreReferencesForTest"));
  // Zero can also mean that the loaded core does not export the counter.
  return count == nullptr ? 0 : count();
}

}  // namespace publishing::testing
