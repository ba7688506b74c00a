// The URL escape of redirects.
#include "frontend/handlers/escape_http_url.h"

#include "frontend/common/frontend_status.h"

namespace tarvel {
namespace {

// '%' (0x25) lies just below the first range, so an escape already in the input is escaped again:
// "%20" becomes "%2520".
bool KeptAsIs(unsigned char byte) {
  return byte == '!' || byte == '$' || byte == '=' || byte == '_' ||
         (byte >= 0x26 && byte <= 0x3A) || (byte >= 0x3F && byte <= 0x5A) ||
         (byte >= 0x61 && byte <= 0x7A);
}

}  // namespace

void EscapeHTTPUrl(const char* input, uint32_t length, char* output, hj::brx::StatusChain& status) {
  // After an earlier error output stays unwritten, without even its terminator.
  if (status.IsError()) return;
  if (input == nullptr || length == 0 || output == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  char* out = output;
  for (uint32_t i = 0; i < length; ++i) {
    // Unsigned, so that byte >> 4 stays within 0..15: 0xE9 gives "%e9".
    const unsigned char byte = static_cast<unsigned char>(input[i]);
    if (KeptAsIs(byte)) {
      *out++ = static_cast<char>(byte);
    } else {
      *out++ = '%';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 0x0F];
    }
  }
  *out = '\0';
}

}  // namespace tarvel
