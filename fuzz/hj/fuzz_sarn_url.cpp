// Parses arbitrary text as a networking name: every text either parses, and
// then agrees with the acceptance test, or throws SyntaxError.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hj/brx/exception.h"
#include "hj/brx/sarn_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Four bytes per wide character, so any code point (and none) can appear.
  hj::brx::WString text;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t unit = 0;
    std::memcpy(&unit, data + i, 4);
    // Mostly the characters the grammar cares about; now and then any other.
    static const wchar_t kAlphabet[] = L"\\\\..''ab \t\r\n/";
    const wchar_t ch = (unit & 0x80000000u) != 0
                           ? static_cast<wchar_t>(unit & 0x10FFFF)
                           : kAlphabet[unit % (sizeof kAlphabet / sizeof(wchar_t) - 1)];
    if (ch != 0) text += ch;
  }
  const bool valid = hj::brx::SarnURL::IsValid(text);
  try {
    const hj::brx::SarnURL url(text);
    if (!valid) std::abort();
    for (const auto& element : url.Elements()) {
      if (element.isParent != element.name.IsEmpty()) std::abort();
    }
  } catch (const hj::brx::exception::SyntaxError&) {
  }
  return 0;
}
