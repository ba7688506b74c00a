// StringBase<wchar_t>::Deserialize, apart from the template: it is the one
// member only the wide string has.
#include <cstdint>

#include "hj/brx/exception.h"
#include "hj/brx/string_base.h"
#include "hj/brx/utf8.h"

namespace hj::brx {

template <>
void StringBase<wchar_t>::Deserialize(const uint8_t*& cursor, const uint8_t* bufferEnd) {
  const uint8_t* at = cursor;
  // Compare counts, never form a pointer past the buffer from the peer's count.
  if (at == nullptr || bufferEnd < at || bufferEnd - at < 4)
    HJ_THROW(exception::DeserializationError());
  const uint32_t byteCount = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                             static_cast<uint32_t>(at[2]) << 16 |
                             static_cast<uint32_t>(at[3]) << 24;
  const uint8_t* bytes = at + 4;
  if (static_cast<uint64_t>(bufferEnd - bytes) < byteCount)
    HJ_THROW(exception::DeserializationError());
  const uint32_t length = Utf8ToWideLength(bytes, byteCount);
  ReserveExact(length);
  Utf8DecodeInto(begin_, bytes, byteCount);
  SetLength(length);
  cursor = bytes + byteCount;
}

}  // namespace hj::brx
