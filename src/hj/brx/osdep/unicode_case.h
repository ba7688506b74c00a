// The C library's full Unicode case tables, read through a locale of their own
// so that the process locale is never changed or read; without "C.UTF-8" only
// ASCII letters map. The no-case comparisons build their fold on these.
// Stateless after first use; thread-safe.
#pragma once

#include <cstdint>

namespace hj::brx::osdep {

// The simple lower- and upper-case mappings of one code point; a code point
// without one comes back unchanged.
uint32_t UnicodeLowerCase(uint32_t codePoint);
uint32_t UnicodeUpperCase(uint32_t codePoint);

}  // namespace hj::brx::osdep
