/*
 * Decodes UTF-8 one sequence at a time, checking the bytes before it combines them. Measuring and
 * decoding run the same routine, so their counts agree for the same input. Utf8ToWide relies on
 * this: it measures, allocates, then decodes into a buffer whose size is not checked again.
 */
#include "hj/brx/utf8.h"

#include "hj/brx/exception.h"

namespace hj::brx {

namespace {

bool IsContinuation(uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

[[noreturn]] void ThrowInvalid() { HJ_THROW(exception::InvalidSequence()); }

}  // namespace

uint32_t Utf8DecodeChar(wchar_t* out, const uint8_t* bytes, const uint8_t* end, bool countOnly) {
  const uint8_t b0 = bytes[0];
  uint32_t length;
  uint32_t c;
  if (b0 < 0x80) {
    length = 1;
    c = b0;
  } else if (b0 < 0xE0) {
    // Checked before the continuation bytes are read.
    if (end - bytes < 2) ThrowInvalid();
    // Leads below 0xC2 are stray continuation bytes or would encode a value under 0x80 in two
    // bytes.
    if (b0 < 0xC2 || !IsContinuation(bytes[1])) ThrowInvalid();
    length = 2;
    c = (b0 & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
  } else if (b0 < 0xF0) {
    if (end - bytes < 3) ThrowInvalid();
    if (!IsContinuation(bytes[1]) || !IsContinuation(bytes[2])) ThrowInvalid();
    if (b0 == 0xE0 && bytes[1] < 0xA0) ThrowInvalid();  // overlong
    length = 3;
    // E2 82 AC gives 2, 2 and 0x2C, which combine to 0x20AC.
    c = ((b0 & 0x0Fu) << 6 | (bytes[1] & 0x3Fu)) << 6 | (bytes[2] & 0x3Fu);
  } else {
    ThrowInvalid();  // four-byte sequences lie beyond the 16-bit range
  }
  if (!countOnly) *out = static_cast<wchar_t>(c);
  return length;
}

uint32_t Utf8ToWideLength(const uint8_t* bytes, uint32_t byteCount) {
  if (bytes == nullptr) return 0;
  uint32_t count = 0;
  // Each accepted sequence fits in the bytes left, so at lands exactly on end and != is enough.
  for (const uint8_t *at = bytes, *end = bytes + byteCount; at != end; ++count) {
    at += Utf8DecodeChar(nullptr, at, end, true);
  }
  return count;
}

void Utf8DecodeInto(wchar_t* out, const uint8_t* bytes, uint32_t byteCount) {
  if (bytes == nullptr) return;
  for (const uint8_t *at = bytes, *end = bytes + byteCount; at != end; ++out) {
    at += Utf8DecodeChar(out, at, end, false);
  }
}

std::unique_ptr<wchar_t[]> Utf8ToWide(const uint8_t* bytes, uint32_t byteCount) {
  const uint32_t length = Utf8ToWideLength(bytes, byteCount);
  std::unique_ptr<wchar_t[]> text(new wchar_t[static_cast<size_t>(length) + 1]);
  Utf8DecodeInto(text.get(), bytes, byteCount);
  text[length] = L'\0';
  return text;
}

}  // namespace hj::brx
