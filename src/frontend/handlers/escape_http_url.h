// The escape that redirect URLs get before they reach the Location header: bytes
// outside a small safe set become "%xx" (lower-case hex). Shared by the request
// handler and the request API. Stateless; thread-safe.
#pragma once

#include <cstdint>

#include "hj/brx/status_chain.h"

namespace tarvel {

// Room EscapeHTTPUrl needs for length input bytes, the terminating NUL included.
constexpr uint64_t EscapedUrlCapacity(uint32_t length) { return 3ull * length + 1; }

// Escapes length bytes of input into output, which must hold
// EscapedUrlCapacity(length) bytes, and terminates it. Kept as they are: "!",
// "$", "=", "_", '&'..':', '?'..'Z' and 'a'..'z'. Null input or output, or a
// length of 0: warning 67201 and nothing written.
void EscapeHTTPUrl(const char* input, uint32_t length, char* output, hj::brx::StatusChain& status);

}  // namespace tarvel
