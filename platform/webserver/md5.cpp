// maMD5binary over libcrypto's MD5.
#include <openssl/evp.h>

#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

// Hashes a buffer with libcrypto and returns the digest as lowercase hex in a new mprMalloc
// string, or null on a bad argument, a failed digest or lack of memory.
char* maMD5binary(const uchar* buf, int length) {
  if (length < 0 || (length > 0 && buf == nullptr)) return nullptr;
  // An empty input is valid even with a null buf, so the digest call gets a real address and
  // length 0.
  static const uchar kNothing = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_Digest(length > 0 ? buf : &kNothing, static_cast<size_t>(length), digest, &digestLength,
                 EVP_md5(), nullptr) != 1) {
    return nullptr;
  }
  static const char kHex[] = "0123456789abcdef";
  char* text = static_cast<char*>(mprMalloc(digestLength * 2 + 1));
  if (text == nullptr) return nullptr;
  for (unsigned int i = 0; i < digestLength; ++i) {
    // High half first: byte 0xa7 becomes "a7".
    text[i * 2] = kHex[digest[i] >> 4];
    text[i * 2 + 1] = kHex[digest[i] & 0xf];
  }
  text[digestLength * 2] = '\0';
  return text;
}
