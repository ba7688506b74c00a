// The strict UTF-8 decoder of texts received from peers: sequences of 1 to 3
// bytes, overlong forms and 4-byte sequences refused with InvalidSequence.
// (The lenient system-code-page codec is osdep/code_page.h.) Stateless.
#pragma once

#include <cstdint>
#include <memory>

namespace hj::brx {

// Decodes the sequence at bytes (which must lie before end), stores its
// character in out unless countOnly, and returns its byte length.
uint32_t Utf8DecodeChar(wchar_t* out, const uint8_t* bytes, const uint8_t* end, bool countOnly);

// The number of wide characters the bytes decode to; null or empty gives 0.
uint32_t Utf8ToWideLength(const uint8_t* bytes, uint32_t byteCount);

// The decoded text with a terminating NUL; null input gives the NUL alone.
// Measures first, so a bad sequence anywhere throws before anything is decoded.
std::unique_ptr<wchar_t[]> Utf8ToWide(const uint8_t* bytes, uint32_t byteCount);

// Decodes exactly Utf8ToWideLength(bytes, byteCount) characters into out.
void Utf8DecodeInto(wchar_t* out, const uint8_t* bytes, uint32_t byteCount);

}  // namespace hj::brx
