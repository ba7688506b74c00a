/*
 * Encodes the 32 raw digest bytes, not their hex form, and throws on a null or empty block before
 * hashing.
 */
#include "frontend/api_key/compute_sha256_base64.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace belmix::compute {

std::string ComputeSHA256Base64(const unsigned char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) {
    throw ComputeError("ComputeError: Invalid parameter, pData must contain some data");
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes, length, digest);
  // 4 characters per 3 bytes, rounded up, and EVP_EncodeBlock's terminator.
  char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  // The returned count leaves out the terminator: 4 * (34 / 3) = 44 characters in a buffer of 45.
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), digest, SHA256_DIGEST_LENGTH);
  return std::string(text, static_cast<size_t>(written));
}

}  // namespace belmix::compute
