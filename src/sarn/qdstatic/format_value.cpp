/*
 * Turns a double into display text according to a numeric format code. FormatValue sends each
 * range of codes to printf directly or to a helper for general, elapsed, calendar or hexadecimal
 * text. The ranges are told apart by the kFirst constants, and the distance from the start of a
 * range gives the decimals, the width or the table row. The helpers share one failure path, Stars,
 * whose negative result tells callers that the text is not the value.
 */
#include "sarn/qdstatic/format_value.h"

#include <cmath>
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
constexpr uint32_t kFirstCalendar = 44;
constexpr uint32_t kFirstHex = 56;
constexpr uint32_t kLastHex = 63;
constexpr uint32_t kLastKnown = 73;
// Indexed by the code's offset divided by 3, so the order has to match the codes from 26 on.
constexpr double kUnitsPerDay[] = {24.0, 1440.0, 86400.0};  // hours, minutes, seconds

// Drops the leading zeros of an exponent ("1.5E+07" -> "1.5E+7") in place.
void TrimExponent(char* text) {
  // Text without an exponent, such as "1.5" or "INF", is left as it is.
  char* mark = std::strchr(text, 'E');
  if (mark == nullptr || (mark[1] != '+' && mark[1] != '-')) return;
  char* digits = mark + 2;
  // The scan stops at the last digit, so "1E+00" becomes "1E+0" and never loses its exponent
  // altogether.
  char* first = digits;
  while (first[0] == '0' && first[1] != 0) ++first;
  // Source and target overlap, hence memmove; the extra byte carries the terminator.
  if (first != digits) std::memmove(digits, first, std::strlen(first) + 1);
}

// Fills the buffer when the text cannot be shown: size 5 gives "****" and -4, size 1 an empty text
// and 0. The size must not be 0, or size - 1 wraps; FormatValue has ruled that out.
int32_t Stars(char* buffer, uint32_t size) {
  const uint32_t count = size - 1 < 15 ? size - 1 : 15;
  std::memset(buffer, '*', count);
  buffer[count] = 0;
  return -static_cast<int32_t>(count);
}

// printf into buffer; false when it fails or does not fit.
bool Print(char* buffer, uint32_t size, const char* format, int precision, double value) {
  // snprintf returns the length the full text would have, so a result of size or more means it was
  // cut. The buffer then holds the cut text, and the caller has to overwrite it.
  const int written = std::snprintf(buffer, size, format, precision, value);
  return written >= 0 && static_cast<uint32_t>(written) < size;
}

int32_t General(double value, char* buffer, uint32_t size) {
  char text[64];
  // Formatted in a local array first, because the text may fit the caller's buffer only after its
  // exponent is trimmed.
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
  // Written as a negation so that NaN is refused too. The upper bound keeps the conversion to
  // integer milliseconds in range.
  if (!(days >= 0) || days >= 2147483647.0) return Stars(buffer, size);
  // Rounded once to whole milliseconds. All fields come from this one number, so a carry reaches
  // seconds, minutes and hours together.
  const unsigned long long ms = static_cast<unsigned long long>(days * 86400000.0 + 0.5);
  const unsigned long long seconds = ms / 1000;
  // Indexed by the number of fraction digits. The digits are cut, not rounded: 1299 ms gives 2, 29
  // or 299 after the point.
  const unsigned fraction[] = {0, static_cast<unsigned>(ms % 1000 / 100),
                               static_cast<unsigned>(ms % 1000 / 10),
                               static_cast<unsigned>(ms % 1000)};
  int written = 0;
  if (code < kFirstMinutesFirst) {
    const unsigned long long hours = seconds / 3600;
    const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    // Wraps for code 35, which is why that code is tested before digits is used.
    const uint32_t digits = code - kFirstElapsed - 1;  // 35 has no seconds
    if (code == kFirstElapsed) {
      // Two digits are a minimum and hours do not roll over into days: 1.5 days gives "36:00", and
      // "2160:00" with code 40.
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

// The fields of a day count as a calendar date and time of day.
enum Field { kMonth, kDay, kYear2, kYear4, kHour, kMinute, kSecond, kTenth, kFieldCount };

// Codes 44-55 and 64-73, in code order: each date with a day and month is
// there twice, month first, then day first.
struct CalendarFormat {
  const char* text;
  // Shorter lists are filled with zeros, which is kMonth, so all six entries stay valid indexes
  // for Calendar.
  Field fields[6];
};
constexpr CalendarFormat kCalendarFormats[] = {
    {"%2.2u:%2.2u", {kHour, kMinute}},
    {"%2.2u:%2.2u:%2.2u", {kHour, kMinute, kSecond}},
    {"%2.2u/%2.2u %2.2u:%2.2u", {kMonth, kDay, kHour, kMinute}},
    {"%2.2u/%2.2u %2.2u:%2.2u", {kDay, kMonth, kHour, kMinute}},
    {"%2.2u/%2.2u %2.2u:%2.2u:%2.2u", {kMonth, kDay, kHour, kMinute, kSecond}},
    {"%2.2u/%2.2u %2.2u:%2.2u:%2.2u", {kDay, kMonth, kHour, kMinute, kSecond}},
    {"%2.2u/%2.2u/%2.2u", {kMonth, kDay, kYear2}},
    {"%2.2u/%2.2u/%2.2u", {kDay, kMonth, kYear2}},
    {"%2.2u/%2.2u/%2.2u %2.2u:%2.2u", {kMonth, kDay, kYear2, kHour, kMinute}},
    {"%2.2u/%2.2u/%2.2u %2.2u:%2.2u", {kDay, kMonth, kYear2, kHour, kMinute}},
    {"%2.2u/%2.2u/%2.2u %2.2u:%2.2u:%2.2u", {kMonth, kDay, kYear2, kHour, kMinute, kSecond}},
    {"%2.2u/%2.2u/%2.2u %2.2u:%2.2u:%2.2u", {kDay, kMonth, kYear2, kHour, kMinute, kSecond}},
    // codes 56-63 are hexadecimal
    {"%2.2u/%2.2u/%4.4u", {kMonth, kDay, kYear4}},
    {"%2.2u/%2.2u/%4.4u", {kDay, kMonth, kYear4}},
    {"%2.2u/%2.2u/%4.4u %2.2u:%2.2u", {kMonth, kDay, kYear4, kHour, kMinute}},
    {"%2.2u/%2.2u/%4.4u %2.2u:%2.2u", {kDay, kMonth, kYear4, kHour, kMinute}},
    {"%2.2u/%2.2u/%4.4u %2.2u:%2.2u:%2.2u", {kMonth, kDay, kYear4, kHour, kMinute, kSecond}},
    {"%2.2u/%2.2u/%4.4u %2.2u:%2.2u:%2.2u", {kDay, kMonth, kYear4, kHour, kMinute, kSecond}},
    {"%4.4u-%2.2u-%2.2u", {kYear4, kMonth, kDay}},
    {"%4.4u-%2.2u-%2.2u %2.2u:%2.2u", {kYear4, kMonth, kDay, kHour, kMinute}},
    {"%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u", {kYear4, kMonth, kDay, kHour, kMinute, kSecond}},
    {"%2.2u:%2.2u:%2.2u.%1u", {kHour, kMinute, kSecond, kTenth}},
};
static_assert(sizeof kCalendarFormats / sizeof kCalendarFormats[0] ==
              kLastKnown + 1 - kFirstCalendar - (kLastHex + 1 - kFirstHex));

// Day 0 is 1 January 1900; years go in cycles of 1461 days whose first year
// is a leap year.
void CalendarFields(double days, unsigned (&fields)[kFieldCount]) {
  // Adds just under a millisecond, so that a time stored slightly below a whole second is not cut
  // to the second before.
  const double shifted = days + 1e-8;
  const double whole = std::floor(shifted);
  const auto ms = static_cast<unsigned>((shifted - whole) * 86400000.0);
  auto day = static_cast<unsigned long long>(whole);
  // Day 1827 is 1 January 1905: one full cycle leads to 1904 with 366 days left, and these are
  // exactly the leap year taken off below.
  unsigned long long year = 1900 + day / 1461 * 4;
  day %= 1461;
  const bool leap = day < 366;
  if (!leap) {
    day -= 366;
    year += 1 + day / 365;
    day %= 365;
  }
  const unsigned monthDays[] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  while (day >= monthDays[month]) day -= monthDays[month++];
  fields[kMonth] = month + 1;
  fields[kDay] = static_cast<unsigned>(day) + 1;
  fields[kYear4] = static_cast<unsigned>(year);
  fields[kYear2] = static_cast<unsigned>(year % 100);
  fields[kHour] = ms / 3600000;
  fields[kMinute] = ms / 60000 % 60;
  fields[kSecond] = ms / 1000 % 60;
  fields[kTenth] = ms % 1000 / 100;
}

int32_t Calendar(double days, uint32_t code, char* buffer, uint32_t size) {
  if (!(days >= 0) || days >= 2147483647.0) return Stars(buffer, size);
  unsigned fields[kFieldCount];
  CalendarFields(days, fields);
  // The eight hexadecimal codes have no rows here, so later codes move down by 8: code 64 uses row
  // 12 and code 73 row 21, the last.
  const CalendarFormat& format =
      kCalendarFormats[code < kFirstHex ? code - kFirstCalendar
                                        : code - kFirstCalendar - (kLastHex + 1 - kFirstHex)];
  const Field* f = format.fields;  // unused trailing fields are ignored by the format
  const int written = std::snprintf(buffer, size, format.text, fields[f[0]], fields[f[1]],
                                    fields[f[2]], fields[f[3]], fields[f[4]], fields[f[5]]);
  if (written < 0 || static_cast<uint32_t>(written) >= size) return Stars(buffer, size);
  return written;
}

// The low 32 bits of the value as a 64-bit integer, with at least 1 to 8 digits.
int32_t Hex(double value, uint32_t code, char* buffer, uint32_t size) {
  // Outside these bounds the cast to long long would be undefined; NaN fails both comparisons and
  // ends here too.
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
    return Stars(buffer, size);
  // The fraction is cut towards zero and a negative value shows as two's complement: -1 gives
  // 0xFFFFFFFF. The width is only a minimum, so 255 gives 0x00FF with code 59.
  const auto bits =
      static_cast<unsigned>(static_cast<unsigned long long>(static_cast<long long>(value)));
  const int written =
      std::snprintf(buffer, size, "0x%0*X", static_cast<int>(code - kFirstHex + 1), bits);
  if (written < 0 || static_cast<uint32_t>(written) >= size) return Stars(buffer, size);
  return written;
}

}  // namespace

// Tests the ranges in an order that matters: hexadecimal comes before calendar, because its codes
// lie in the middle of the calendar codes, and hours come last as what remains.
int32_t FormatValue(double value, uint32_t code, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (code > kLastKnown) code = kGeneral;
  if (code == kGeneral) return General(value, buffer, size);
  if (code < kFirstExponent) {
    // A fixed text that is too long falls back to the general form, which is often shorter: 1e20
    // can still show as "1E+20". Only if that does not fit either do stars appear.
    if (!Print(buffer, size, "%0.*f", static_cast<int>(code - kFirstFixed), value)) {
      return General(value, buffer, size);
    }
  } else if (code < kFirstPadded) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.*E", static_cast<int>(code - kFirstExponent), value);
    TrimExponent(text);
    // Measured after trimming; unlike the fixed form, this one goes straight to stars.
    if (std::strlen(text) + 1 > size) return Stars(buffer, size);
    std::strcpy(buffer, text);
  } else if (code < kFirstHours) {
    // The width counts the sign: with code 20, 7 gives "007" and -7 gives "-07".
    if (!Print(buffer, size, "%0*.0f", static_cast<int>(code - kFirstPadded + 2), value)) {
      return General(value, buffer, size);
    }
  } else if (code >= kFirstHex && code <= kLastHex) {
    return Hex(value, code, buffer, size);
  } else if (code >= kFirstCalendar) {
    return Calendar(value, code, buffer, size);
  } else if (code >= kFirstElapsed) {
    return Elapsed(value, code, buffer, size);
  } else {
    // The quotient by 3 picks the unit and the remainder the decimals. Code 30 has offset 4, so
    // minutes with one decimal: half a day gives "720.0".
    const uint32_t offset = code - kFirstHours;
    if (!Print(buffer, size, "%0.*f", static_cast<int>(offset % 3),
               value * kUnitsPerDay[offset / 3])) {
      return Stars(buffer, size);
    }
  }
  return static_cast<int32_t>(std::strlen(buffer));
}
