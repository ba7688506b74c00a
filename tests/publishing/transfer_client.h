// The sending side of package transfers in tests: the networking core loaded
// from the very file the runtime loads (so both meet in one core), its client
// connections, and builders of the three messages. One per test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "networking/sarn_xt.h"

namespace publishing::testing {

using Bytes = std::vector<std::uint8_t>;

// A BEGIN FILE TRANSFER payload: the name's byte count and its UTF-8 bytes.
Bytes BeginPayload(const std::string& utf8Name);
// n bytes of a pattern that differs per seed.
Bytes BlockPayload(std::size_t n, std::uint8_t seed = 0);

struct Message {
  std::uint8_t type;
  Bytes payload;
};
Message Begin(const std::string& utf8Name);
Message Block(std::size_t n, std::uint8_t seed = 0);
Message End();

class TransferClient {
 public:
  explicit TransferClient(const std::string& coreFile);
  ~TransferClient();
  TransferClient(const TransferClient&) = delete;
  TransferClient& operator=(const TransferClient&) = delete;

  // A connection to "WS_FILE_XFER" (null when there is none), owned by the caller.
  hj::sarnXT::ISocket* Connect(bool remote = false);
  // Sends every message, then waits until the service side took them all.
  static void Send(hj::sarnXT::ISocket& socket, const std::vector<Message>& messages);
  // References held to the core, this client's one included.
  std::uint32_t CoreReferences() const;

 private:
  void* library_ = nullptr;
  hj::sarnXT::ISarnXT3* core_ = nullptr;
};

}  // namespace publishing::testing
