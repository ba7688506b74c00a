#include "frontend/api_key/auth_date_header.h"

#include <cstdint>

namespace tarvel {

namespace {

constexpr char kDateSyntaxReason[] = "Incorrect X_HJ_DATE syntax: expected YYYY-MM-DD HH:MM:SS";

// The fields in order: one digit up to this many, then the character that
// must follow ('\0': the end of the text, or a final 'Z'). Clients leave out
// leading zeros ("2026-1-5 7:03:09").
struct FieldLayout {
  int maxDigits;
  char separator;
};
constexpr FieldLayout kFields[] = {{4, '-'}, {2, '-'}, {2, ' '}, {2, ':'}, {2, ':'}, {2, '\0'}};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The six decimal fields of text, or false when it has another form.
bool ReadFields(const char* text, int (&values)[kFieldCount]) {
  for (int field = 0; field < kFieldCount; ++field) {
    int digits = 0;
    values[field] = 0;
    for (; IsDigit(*text) && digits < kFields[field].maxDigits; ++text, ++digits) {
      values[field] = values[field] * 10 + (*text - '0');
    }
    if (digits == 0) return false;
    const char separator = kFields[field].separator;
    if (separator != '\0') {
      if (*text++ != separator) return false;
    } else if (*text == 'Z') {
      ++text;
    }
  }
  return *text == '\0';
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool ParseAuthDateHeader(const char* text, hj::brx::AbsTime& time, std::string& reason) {
  int fields[kFieldCount];
  if (text == nullptr || !ReadFields(text, fields)) {
    reason = kDateSyntaxReason;
    return false;
  }
  const int year = fields[0], month = fields[1], day = fields[2];
  const int hour = fields[3], minute = fields[4], second = fields[5];
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    reason = kDateSyntaxReason;
    return false;
  }
  const int64_t unixSeconds =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  int32_t status = 0;
  time = hj::brx::AbsTimeFromTimeT(unixSeconds, status);
  if (status < 0) {
    reason = kDateSyntaxReason;
    return false;
  }
  return true;
}

}  // namespace tarvel
