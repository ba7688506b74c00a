#include "sarn/qdstatic/format_value.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kGeneral = 0;
constexpr uint32_t kFirstFixed = 1;
constexpr uint32_t kFirstExponent = 10;
constexpr uint32_t kFirstPadded = 19;
constexpr uint32_t kFirstHours = 26;
constexpr uint32_t kLastKnown = 34;
constexpr double kUnitsPerDay[] = {24.0, 1440.0, 86400.0};  // hours, minutes, seconds

// Drops the leading zeros of an exponent ("1.5E+07" -> "1.5E+7") in place.
void TrimExponent(char* text) {
  char* mark = std::strchr(text, 'E');
  if (mark == nullptr || (mark[1] != '+' && mark[1] != '-')) return;
  char* digits = mark + 2;
  char* first = digits;
  while (first[0] == '0' && first[1] != 0) ++first;
  if (first != digits) std::memmove(digits, first, std::strlen(first) + 1);
}

int32_t Stars(char* buffer, uint32_t size) {
  const uint32_t count = size - 1 < 15 ? size - 1 : 15;
  std::memset(buffer, '*', count);
  buffer[count] = 0;
  return -static_cast<int32_t>(count);
}

// printf into buffer; false when it fails or does not fit.
bool Print(char* buffer, uint32_t size, const char* format, int precision, double value) {
  const int written = std::snprintf(buffer, size, format, precision, value);
  return written >= 0 && static_cast<uint32_t>(written) < size;
}

int32_t General(double value, char* buffer, uint32_t size) {
  char text[64];
  if (std::snprintf(text, sizeof text, "%G", value) < 0) return Stars(buffer, size);
  TrimExponent(text);
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  if (length + 1 > size) return Stars(buffer, size);
  std::memcpy(buffer, text, length + 1);
  return static_cast<int32_t>(length);
}

}  // namespace

int32_t FormatValue(double value, uint32_t code, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (code > kLastKnown) code = kGeneral;
  if (code == kGeneral) return General(value, buffer, size);
  if (code < kFirstExponent) {
    if (!Print(buffer, size, "%0.*f", static_cast<int>(code - kFirstFixed), value)) {
      return General(value, buffer, size);
    }
  } else if (code < kFirstPadded) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.*E", static_cast<int>(code - kFirstExponent), value);
    TrimExponent(text);
    if (std::strlen(text) + 1 > size) return Stars(buffer, size);
    std::strcpy(buffer, text);
  } else if (code < kFirstHours) {
    if (!Print(buffer, size, "%0*.0f", static_cast<int>(code - kFirstPadded + 2), value)) {
      return General(value, buffer, size);
    }
  } else {
    const uint32_t offset = code - kFirstHours;
    if (!Print(buffer, size, "%0.*f", static_cast<int>(offset % 3), value * kUnitsPerDay[offset / 3])) {
      return Stars(buffer, size);
    }
  }
  return static_cast<int32_t>(std::strlen(buffer));
}
