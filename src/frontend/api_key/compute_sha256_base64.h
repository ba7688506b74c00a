// The digest of the API-key check: SHA-256 of a byte block written in Base64
// (standard alphabet, "=" padding, always 44 characters). Both steps come from
// libcrypto. Keeps no state; thread-safe.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace belmix::compute {

// Thrown for input the digest refuses; what() is its message.
class ComputeError : public std::exception {
 public:
  explicit ComputeError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Throws ComputeError for a null or empty block.
std::string ComputeSHA256Base64(const unsigned char* bytes, size_t length);

}  // namespace belmix::compute
