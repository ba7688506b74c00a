/*
 * Turns the text of a date header into an absolute time, or refuses it with one fixed reason. The
 * text is first matched against a character layout, then cut into numbers at fixed offsets,
 * range-checked and counted as seconds since 1970, with no time zone applied. The order matters:
 * the digit arithmetic and the month table rely on the checks made before them.
 */
#include "frontend/auth_date_header.h"

#include <cstdint>
#include <cstring>

namespace tarvel {

namespace {

constexpr char kDateSyntaxReason[] = "Incorrect X_HJ_DATE syntax: expected YYYY-MM-DD HH:MM:SS";
constexpr char kLayout[] = "dddd-dd-dd dd:dd:dd";  // 'd' a decimal digit, anything else itself

// The decimal value of count digits at text (already checked to be digits).
int Field(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // The year is counted from March, so a leap day falls at its end: 2000-02-29 becomes year 1999,
  // day 365, the last day of its 400-year era.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the number of 1970-01-01 in this count: 4 * 146097 + 135080.
  return era * 146097 + dayOfEra - 719468;
}

bool MatchesLayout(const char* text) {
  const size_t length = std::strlen(text);
  const size_t layoutLength = sizeof(kLayout) - 1;
  // One trailing 'Z' is accepted; it changes nothing in the result.
  if (length != layoutLength && !(length == layoutLength + 1 && text[layoutLength] == 'Z')) return false;
  for (size_t i = 0; i < layoutLength; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kLayout[i] == 'd' ? !digit : text[i] != kLayout[i]) return false;
  }
  return true;
}

}  // namespace

bool ParseAuthDateHeader(const char* text, hj::brx::AbsTime& time, std::string& reason) {
  if (text == nullptr || !MatchesLayout(text)) {
    reason = kDateSyntaxReason;
    return false;
  }
  const int year = Field(text, 4), month = Field(text + 5, 2), day = Field(text + 8, 2);
  const int hour = Field(text + 11, 2), minute = Field(text + 14, 2), second = Field(text + 17, 2);
  // The month is tested before DaysInMonth indexes its table with it. A leap second (60) is
  // refused.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    reason = kDateSyntaxReason;
    return false;
  }
  const int64_t unixSeconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  int32_t status = 0;
  time = hj::brx::AbsTimeFromTimeT(unixSeconds, status);
  if (status < 0) {
    reason = kDateSyntaxReason;
    return false;
  }
  return true;
}

}  // namespace tarvel
