#include "sarn/qdstatic/format_value.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kGeneral = 0;
constexpr uint32_t kFirstFixed = 1;
constexpr uint32_t kFirstExponent = 10;
constexpr uint32_t kFirstPadded = 19;
constexpr uint32_t kFirstHours = 26;
constexpr uint32_t kFirstElapsed = 35;
constexpr uint32_t kFirstMinutesFirst = 40;
constexpr uint32_t kLastKnown = 43;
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

// A day count as an elapsed time: hours first (codes 35-39: minutes, seconds,
// then 1 to 3 fraction digits) or minutes first (40-43: seconds, then 0 to 3).
int32_t Elapsed(double days, uint32_t code, char* buffer, uint32_t size) {
  if (!(days >= 0) || days >= 2147483647.0) return Stars(buffer, size);
  const unsigned long long ms = static_cast<unsigned long long>(days * 86400000.0 + 0.5);
  const unsigned long long seconds = ms / 1000;
  const unsigned fraction[] = {0, static_cast<unsigned>(ms % 1000 / 100), static_cast<unsigned>(ms % 1000 / 10),
                               static_cast<unsigned>(ms % 1000)};
  int written = 0;
  if (code < kFirstMinutesFirst) {
    const unsigned long long hours = seconds / 3600;
    const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    const uint32_t digits = code - kFirstElapsed - 1;  // 35 has no seconds
    if (code == kFirstElapsed) {
      written = std::snprintf(buffer, size, "%2.2llu:%2.2u", hours, minutes);
    } else if (digits == 0) {
      written = std::snprintf(buffer, size, "%2.2llu:%2.2u:%2.2u", hours, minutes, secs);
    } else {
      written = std::snprintf(buffer, size, "%2.2llu:%2.2u:%2.2u.%0*u", hours, minutes, secs,
                              static_cast<int>(digits), fraction[digits]);
    }
  } else {
    const unsigned long long minutes = seconds / 60;
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    const uint32_t digits = code - kFirstMinutesFirst;
    written = digits == 0 ? std::snprintf(buffer, size, "%2.2llu:%2.2u", minutes, secs)
                          : std::snprintf(buffer, size, "%2.2llu:%2.2u.%0*u", minutes, secs,
                                          static_cast<int>(digits), fraction[digits]);
  }
  if (written < 0 || static_cast<uint32_t>(written) >= size) return Stars(buffer, size);
  return written;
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
  } else if (code >= kFirstElapsed) {
    return Elapsed(value, code, buffer, size);
  } else {
    const uint32_t offset = code - kFirstHours;
    if (!Print(buffer, size, "%0.*f", static_cast<int>(offset % 3), value * kUnitsPerDay[offset / 3])) {
      return Stars(buffer, size);
    }
  }
  return static_cast<int32_t>(std::strlen(buffer));
}
