/*
 * Joins a date and a time format into one strftime format, picks the calendar fields for the
 * requested zone and renders the two together. strftime has no fraction conversion, so the
 * fraction digits are written into the time format as literal text beforehand. That step can move
 * the time on by a second, so the fields are computed afterwards, from the adjusted copy.
 */
#include "hj/brx/osdep/abs_time_format.h"

#include <locale.h>
#include <time.h>

#include <cwchar>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/integer_text.h"
#include "hj/brx/osdep/locale_format.h"
#include "hj/brx/osdep/system_time.h"

namespace hj::brx::osdep {

namespace {

constexpr int kFirstYear = 1601;
constexpr int kLastYear = 9999;

// Windows' "%#d" prints without leading zeros; glibc spells that "%-d" and
// reads '#' as a change of case, so the flag is translated or dropped.
WString InGlibcSpelling(const WString& format) {
  WString out;
  const uint32_t length = format.Length();
  for (uint32_t i = 0; i < length; ++i) {
    out += format[i];
    if (format[i] != L'%' || i + 1 == length) continue;
    // The character after a percent is consumed with it, so in "%%d" the second percent starts no
    // conversion. "%#d" becomes "%-d", while "%#x" becomes "%x" because x is not in the list.
    wchar_t conversion = format[++i];
    if (conversion == L'#' && i + 1 < length) {
      conversion = format[++i];
      if (std::wcschr(L"dHIjmMSUwWyY", conversion) != nullptr) out += L'-';
    }
    out += conversion;
  }
  return out;
}

// Text that strftime copies as it stands.
WString LiteralFormat(const WString& text) {
  WString out;
  for (const wchar_t c : text) out.Append(c == L'%' ? 2 : 1, c);
  return out;
}

WString ZeroPadded(uint64_t number, uint32_t digits) {
  const WString text = IntegerToString<uint64_t>(number);
  if (text.Length() >= digits) return text;
  return WString(digits - text.Length(), L'0') + text;
}

// UTC fields of FILETIME ticks; before 1601 the system has none.
bool FieldsOfTicks(int64_t ticks, std::tm& fields) {
  if (ticks < 0) return false;
  // Ticks are not negative here, so the division rounds down; subtracting the seconds from 1601 to
  // 1970 then gives a time_t that is negative for dates before 1970.
  const time_t seconds =
      static_cast<time_t>(ticks / kFileTimeTicksPerSecond - kFileTimeSecondsTo1970);
  return gmtime_r(&seconds, &fields) != nullptr;
}

// The calendar fields to render. When a fraction is shown the fields are the
// second the fraction belongs to (the one below the value); otherwise local
// time rounds to the nearest second.
std::tm CalendarFields(const AbsTime& value, bool fractionShown, int zoneMode) {
  std::tm fields{};
  bool converted = false;
  int32_t status = 0;
  if (zoneMode != kZoneUtc && zoneMode != kZoneLocalCurrentOffset) {
    // With one digit shown, 12:00:00.7 must keep second 00 beside the ".7"; rounding to the
    // nearest second would print 01.7.
    const uint32_t rounding = fractionShown ? AbsTime::kRoundDown : AbsTime::kRoundToNearest;
    const int64_t seconds =
        AbsTime::ToEpochCount(value, 1970, AbsTime::kUnitSecond, rounding, status);
    converted = status >= 0 && LocalTimeOf(seconds, fields);
    status = 0;
  }
  // Also the fallback when the zone's rules gave no result: the current offset is used then, and
  // status was reset so that the first failure does not count against this attempt.
  if (!converted) {
    int64_t ticks =
        AbsTime::ToEpochCount(value, 1601, AbsTime::kUnitTick, AbsTime::kRoundToNearest, status);
    // The offset is in minutes: 120 becomes 7200 seconds' worth of ticks, added to UTC before the
    // fields are taken.
    const int64_t shift =
        zoneMode == kZoneUtc ? 0 : GetTimeZone(false).offset * 60 * kFileTimeTicksPerSecond;
    converted = status >= 0 && !__builtin_add_overflow(ticks, shift, &ticks) &&
                FieldsOfTicks(ticks, fields);
  }
  const int year = fields.tm_year + 1900;
  if (!converted || year < kFirstYear || year > kLastYear) HJ_THROW(exception::OutOfRange());
  std::tm shown{};
  shown.tm_year = fields.tm_year;
  shown.tm_mon = fields.tm_mon;
  shown.tm_mday = fields.tm_mday;
  shown.tm_hour = fields.tm_hour;
  shown.tm_min = fields.tm_min;
  shown.tm_sec = fields.tm_sec;
  shown.tm_wday = fields.tm_wday;
  shown.tm_yday = fields.tm_yday;
  shown.tm_isdst = -1;
  return shown;
}

// Names of days, months and AM/PM are the "C" locale's, whatever the process's.
WString Render(const WString& format, const std::tm& fields) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char buffer[512];
  // strftime returns 0 for an empty format and also for a result that does not fit the buffer, so
  // both come out as empty text.
  const size_t written =
      strftime_l(buffer, sizeof buffer, NString(InGlibcSpelling(format)).c_str(), &fields, cLocale);
  return WString(buffer, static_cast<uint32_t>(written));
}

}  // namespace

void ExpandFractionalSeconds(WString& timeFormat, AbsTime& value, uint32_t digits) {
  double scale = 1.0;
  for (uint32_t i = 0; i < digits; ++i) scale *= 10.0;
  // Adding a half and truncating rounds to the nearest digit. With 2 digits, .057 gives 6.2 and so
  // "06"; .996 gives 100.1, which reaches the scale of 100, so the value moves on a second and
  // "00" is shown.
  double scaled = value.FractionAsDouble() * scale + 0.5;
  if (scaled >= scale) {
    value += AbsTime(1);
    scaled = 0.0;
  }
  const WString piece =
      LiteralFormat(GetDecimalSeparator()) + ZeroPadded(static_cast<uint64_t>(scaled), digits);
  for (uint32_t i = 0; i + 1 < timeFormat.Length(); ++i) {
    if (timeFormat[i] != L'%') continue;
    uint32_t conversion = i + 1;
    if (timeFormat[conversion] == L'#' && conversion + 1 < timeFormat.Length()) ++conversion;
    if (timeFormat[conversion] == L'S') {
      timeFormat.Replace(conversion + 1, 0, piece);
      conversion += piece.Length();
    }
    // Continues behind the conversion and any inserted piece, so a percent doubled inside the
    // separator is not read again, and the S of "%%S" is not taken for seconds.
    i = conversion;
  }
}

WString AbsTimeToString(const AbsTime& value, const wchar_t* dateFormat, const wchar_t* timeFormat,
                        uint32_t fractionDigits, int zoneMode, bool timeFirst,
                        const wchar_t* suffix) {
  if (fractionDigits > 3) HJ_THROW(exception::InvalidArgument());
  if (value == AbsTimeMin) return WString();
  const WString date = dateFormat != nullptr ? WString(dateFormat) : GetSystemDateFormat();
  WString time = timeFormat != nullptr ? WString(timeFormat) : GetSystemTimeFormat();
  if (suffix != nullptr && *suffix != L'\0' && !time.IsEmpty()) {
    // The suffix becomes part of the format before the fraction is expanded, so strftime
    // interprets percent sequences in it. An empty time part drops the suffix.
    time += L" ";
    time += suffix;
  }
  AbsTime shown = value;
  if (fractionDigits > 0 && !time.IsEmpty()) ExpandFractionalSeconds(time, shown, fractionDigits);
  const WString& first = timeFirst ? time : date;
  const WString& second = timeFirst ? date : time;
  WString format = first;
  if (!first.IsEmpty() && !second.IsEmpty()) format += L" ";
  format += second;
  return Render(format, CalendarFields(shown, fractionDigits > 0, zoneMode));
}

}  // namespace hj::brx::osdep
